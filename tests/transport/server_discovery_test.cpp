// Finding a custom mailbox's servers without asking the user: the built-in
// provider table (by domain and by MX host), autoconfig documents (read, and
// fetched from the domain's HTTPS server here on 127.0.0.1), and the guess.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/mail/autoconfig/autoconfig_document.hpp"
#include "core/mail/autoconfig/autoconfig_fetch.hpp"
#include "core/mail/autoconfig/isp_table.hpp"
#include "core/mail/autoconfig/mail_address.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/web_responder.hpp"

namespace vrk::mail {
namespace {

TEST(MailAddress, DomainAndPlaceholders) {
    // The address is taken from the angle brackets, and its domain is put in lower case.
    EXPECT_EQ(email_domain_lower(" Иван <ivan@Firm.RU> "), "firm.ru");
    // The last `@` separates the domain, so `a@b` is the local part here.
    EXPECT_EQ(email_domain_lower("a@b@Example.org"), "example.org");
    // A domain without a dot is refused, as is an address without `@` below.
    EXPECT_FALSE(email_domain_lower("ivan@localhost"));
    EXPECT_FALSE(email_domain_lower("ivan.firm.ru"));

    // The address is trimmed but keeps its case, while the domain is the third argument as given:
    // hence `Firm.ru` in the full address and `firm.ru` in the part before the bar.
    EXPECT_EQ(expand_email_placeholders("%EMAILLOCALPART%.%EMAILDOMAIN%|%EMAILADDRESS%", " ivan@Firm.ru ", "firm.ru"),
              "ivan.firm.ru|ivan@Firm.ru");
    // Without an `@` the whole text counts as the local part.
    EXPECT_EQ(expand_email_placeholders("%EMAILLOCALPART%", "nobody", "x.ru"), "nobody");
}

// `shared.test` stands in two entries to test precedence, only `Second` refuses passwords, and the
// third entry has placeholders in its hosts and in its name.
constexpr const char* kTable = R"({"source":"test","entries":[
 {"name":"First","domains":["shared.test","first.test"],"imap":["imap.first.test",993],"smtp":["smtp.first.test",587],"password":true},
 {"name":"Second","domains":["shared.test","hoster.net"],"imap":["imap.hoster.net",993],"smtp":["smtp.hoster.net",465],"password":false},
 {"name":"%EMAILDOMAIN%","domains":["self.test"],"imap":["%EMAILDOMAIN%",143],"smtp":["mail.%EMAILDOMAIN%",587],"password":true}
]})";

TEST(IspTable, FirstEntryWinsAndPlaceholdersFill) {
    const IspIndex index = build_isp_index(kTable);
    const auto shared = known_domain_servers("a@Shared.test", index);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->name, "First");
    EXPECT_EQ(shared->source, "ispdb");
    // The last field is the CalDAV address, which the table entry does not give.
    EXPECT_EQ(shared->servers, (Servers{"imap.first.test", 993, "smtp.first.test", 587, ""}));

    const auto self = known_domain_servers("me@self.test", index);
    ASSERT_TRUE(self);
    // The placeholder becomes the domain of the address: `mail.%EMAILDOMAIN%` gives
    // `mail.self.test`. The name in the next check is handed out unfilled.
    EXPECT_EQ(self->servers, (Servers{"self.test", 143, "mail.self.test", 587, ""}));
    EXPECT_EQ(self->name, "%EMAILDOMAIN%");
    // A subdomain does not inherit the entry of its parent when the lookup is by address.
    EXPECT_FALSE(known_domain_servers("me@sub.first.test", index));
}

TEST(IspTable, MxHostsReachTheEntryOfTheirDomain) {
    const IspIndex index = build_isp_index(kTable);
    EXPECT_FALSE(known_domain_servers("boss@company.ru", index));
    // The hosts are tried in order. The last one has the trailing dot of a full DNS name, which is
    // dropped before `mx2.hoster.net` is matched to `hoster.net`.
    const auto via_mx = servers_from_mx("boss@company.ru", {"mx.unknown.org", "MX1.Hoster.NET", "mx2.hoster.net."}, index);
    // Lookups are by exact text: the capitalised host matches nothing, the next one does.
    ASSERT_TRUE(via_mx);
    EXPECT_EQ(via_mx->name, "Second");
    EXPECT_FALSE(via_mx->password);
    // The MX host only selects the entry; the placeholder is filled from the user's own domain, so
    // the result is `company.ru` and not `self.test`.
    EXPECT_EQ(servers_from_mx("boss@company.ru", {"mx.self.test"}, index)->servers.imap_host, "company.ru");
    // A single label is no domain, and a listed domain counts only at the end of a host name:
    // `hoster.net.evil` begins with one and is not matched.
    EXPECT_FALSE(servers_from_mx("boss@company.ru", {"test", "hoster.net.evil"}, index));
    // The host is known, but the address has no domain to fill in.
    EXPECT_FALSE(servers_from_mx("boss", {"mx.hoster.net"}, index));
}

TEST(IspTable, UnreadableDocumentAnswersNothing) {
    // Broken JSON, no entries, an entry without its fields, and a port above 65535. A fault in one
    // entry makes the whole index empty, and no exception comes out.
    for (const char* bad : {"{", R"({"source":"x"})", R"({"source":"x","entries":[{"name":"n"}]})",
                            R"({"source":"x","entries":[{"name":"n","domains":["a.ru"],"imap":["h",70000],"smtp":["h",1],"password":true}]})"}) {
        const IspIndex index = build_isp_index(bad);
        EXPECT_TRUE(index.empty()) << bad;
        // The last document does list `a.ru`, so an answer here would mean that its port had been
        // cut down to 16 bits and accepted.
        EXPECT_FALSE(known_domain_servers("a@a.ru", index));
        EXPECT_FALSE(servers_from_mx("a@a.ru", {"mx.a.ru"}, index));
    }
}

TEST(IspTable, BuiltInTableKnowsTheCommonProviders) {
    const std::pair<const char*, const char*> cases[] = {
        {"ivan@gmail.com", "imap.gmail.com"},   {"ivan@yandex.ru", "imap.yandex.ru"},
        {"ivan@ya.ru", "imap.yandex.ru"},       {"ivan@mail.ru", "imap.mail.ru"},
        {"ivan@bk.ru", "imap.mail.ru"},         {"ivan@rambler.ru", "imap.rambler.ru"},
        {"ivan@outlook.com", "outlook.office365.com"},
    };
    for (const auto& [address, host] : cases) {
        // Without an index argument the lookup uses the built-in table.
        const auto found = known_domain_servers(address);
        ASSERT_TRUE(found) << address;
        EXPECT_EQ(found->servers.imap_host, host);
    }
    // A company on Yandex 360 is found through its MX host.
    EXPECT_EQ(servers_from_mx("boss@company.ru", {"mx.yandex.net"})->servers.smtp_host, "smtp.yandex.ru");
}

TEST(IspTable, GuessAndItsJsonForm) {
    const DiscoveredServers guess = guess_servers("firm.ru");
    // Compared as exact text, so the names and the order of the JSON fields are fixed too. The
    // guess puts both servers on `mail.` plus the domain, with the TLS ports 993 and 465.
    EXPECT_EQ(json::to_json_text(guess),
              R"({"servers":{"imapHost":"mail.firm.ru","imapPort":993,"smtpHost":"mail.firm.ru","smtpPort":465,)"
              R"("caldav":"https://mail.firm.ru"},"source":"guess","name":"","password":true})");
}

TEST(AutoconfigDocument, TagValues) {
    EXPECT_EQ(autoconfig_tag_value("<port> 993 </port>", "port"), "993");
    // Only a bare opening tag is recognised; one with attributes gives an empty text, the same as
    // a missing tag.
    EXPECT_EQ(autoconfig_tag_value("<port a=\"1\">993</port>", "port"), "");
    EXPECT_EQ(autoconfig_tag_value("<hostname>a</hostname><hostname>b</hostname>", "hostname"), "a");
    // The no-break space is trimmed along with the line breaks.
    EXPECT_EQ(autoconfig_tag_value("<hostname>\n\u00A0a.ru\n</hostname>", "hostname"), "a.ru");
    EXPECT_EQ(autoconfig_tag_value("<x>y</x>", "port"), "");
    // `((` is not a valid regular expression; as a tag name it must give an empty text and not an
    // exception.
    EXPECT_EQ(autoconfig_tag_value("<x>y</x>", "(("), "");
}

// Builds one server element over several lines. The values go in unescaped, and an empty host or
// port leaves an empty element, not a missing one.
std::string server(const char* kind, const char* type, const char* host, const char* port, const char* socket) {
    return std::string("<") + kind + " type=\"" + type + "\">\n <hostname>" + host + "</hostname>\n <port>" + port +
           "</port>\n <socketType>" + socket + "</socketType>\n</" + kind + ">\n";
}

TEST(AutoconfigDocument, PicksTlsImapAndTheBestSmtp) {
    // IMAP with STARTTLS is not accepted, and the good SMTP server does not make up for it: the
    // result is all or nothing.
    const std::string starttls_only = server("incomingServer", "imap", "imap.x.ru", "143", "STARTTLS") +
                                      server("outgoingServer", "smtp", "smtp.x.ru", "465", "SSL");
    EXPECT_FALSE(parse_autoconfig_xml(starttls_only, "a@x.ru", "x.ru"));

    // The POP3 server and the IMAP server with an empty host are passed over. The third gives
    // `ivan.imap.x.ru`, with `+994` read as 994 and `ssl` matched in any case. Of the SMTP servers
    // SSL is preferred although it comes last, and its empty port becomes 465.
    const std::string doc = server("incomingServer", "pop3", "pop.x.ru", "995", "SSL") +
                            server("incomingServer", "imap", "", "993", "SSL") +
                            server("incomingServer", "imap", "%EMAILLOCALPART%.imap.x.ru", "+994", "ssl") +
                            server("outgoingServer", "smtp", "starttls.x.ru", "", "STARTTLS") +
                            server("outgoingServer", "smtp", "plain.x.ru", "25", "plain") +
                            server("outgoingServer", "smtp", "ssl.x.ru", "", "SSL");
    EXPECT_EQ(parse_autoconfig_xml(doc, "ivan@x.ru", "x.ru"), (Servers{"ivan.imap.x.ru", 994, "ssl.x.ru", 465, ""}));

    // A port that is not a number counts like an empty one: 993 for IMAP, and 587 for SMTP with
    // STARTTLS.
    const std::string fallbacks = server("incomingServer", "imap", "imap.x.ru", "nine", "SSL") +
                                  server("outgoingServer", "smtp", "smtp.x.ru", "", "starttls");
    EXPECT_EQ(parse_autoconfig_xml(fallbacks, "a@x.ru", "x.ru"), (Servers{"imap.x.ru", 993, "smtp.x.ru", 587, ""}));
    EXPECT_FALSE(parse_autoconfig_xml(server("incomingServer", "imap", "imap.x.ru", "993", "SSL"), "a@x.ru", "x.ru"));
}

TEST(AutoconfigDocument, PasswordFlagAndName) {
    const std::string servers = server("incomingServer", "imap", "IMAP.X.RU", "993", "SSL") +
                                server("outgoingServer", "smtp", "smtp.x.ru", "465", "SSL");
    // These tags stand outside the server elements, and are found there all the same.
    const std::string oauth = "<displayShortName> Икс </displayShortName><authentication>OAuth2</authentication>";
    const auto only_oauth = autoconfig_servers(oauth + servers, "a@x.ru");
    ASSERT_TRUE(only_oauth);
    EXPECT_FALSE(only_oauth->password);
    EXPECT_EQ(only_oauth->name, "Икс");
    EXPECT_EQ(only_oauth->servers.imap_host, "imap.x.ru");
    // One password method is enough to allow a password, even next to OAuth2.
    EXPECT_TRUE(autoconfig_servers(oauth + "<authentication>password-cleartext</authentication>" + servers, "a@x.ru")
                    ->password);
    EXPECT_FALSE(autoconfig_servers(servers, "a@localhost"));
}

TEST(AutoconfigFetch, AsksTheDomainsServersInTurn) {
    test::TempDir dir;
    test::TestCa ca(dir.path());
    // Must come before the fetch: the site's certificate is issued by this temporary authority,
    // and the HTTPS connection would fail without trust in it.
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    // The certificate carries the three host names, because TLS checks the name in the URL and not
    // the loopback address that is really connected to.
    test::WebResponder site(ca.issue_server("site", {"autoconfig.firm.test", "firm.test", "mail.firm.test"}));
    const std::string port = std::to_string(site.port());
    AutoconfigFetch fetch;
    // Each entry sends connections for a host and port to the responder's port on loopback. The
    // URL, the certificate check and the Host header keep the original name, so no DNS is needed.
    fetch.web.connect_to = {"autoconfig.firm.test:443:127.0.0.1:" + port, "firm.test:443:127.0.0.1:" + port,
                            "mail.firm.test:443:127.0.0.1:" + port};

    // The first address fails, the second serves a document without SMTP, the third serves.
    site.answer("/.well-known/autoconfig/mail/config-v1.1.xml",
                {200, server("incomingServer", "imap", "imap.firm.test", "993", "SSL"), {}});
    site.answer("/mail/config-v1.1.xml",
                {200,
                 server("incomingServer", "imap", "imap.firm.test", "993", "SSL") +
                     server("outgoingServer", "smtp", "smtp.firm.test", "587", "STARTTLS"),
                 {}});
    site.answer("/fail", {500, "", {}});
    // The path set last for `autoconfig.firm.test` is asked first and gives a full document, so
    // the search stops there and the one without SMTP is never fetched.
    const auto found = fetch_autoconfig(" Иван.Петров@Firm.test ", fetch);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "autoconfig");
    EXPECT_EQ(found->servers, (Servers{"imap.firm.test", 993, "smtp.firm.test", 587, "https://imap.firm.test"}));
    const auto asked = site.requests();
    ASSERT_EQ(asked.size(), 1u);  // the first address already served
    // The address is sent trimmed, as percent-encoded UTF-8, and keeps the capital in `Firm.test`,
    // though the host asked is in lower case.
    EXPECT_EQ(asked[0].target,
              "/mail/config-v1.1.xml?emailaddress=%D0%98%D0%B2%D0%B0%D0%BD.%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2%40Firm.test");
    EXPECT_NE(asked[0].head.find("Host: autoconfig.firm.test"), std::string::npos);
}

TEST(AutoconfigFetch, NonSuccessStatusMovesOn) {
    test::TempDir dir;
    test::TestCa ca(dir.path());
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    test::WebResponder site(ca.issue_server("site", {"autoconfig.firm.test", "firm.test", "mail.firm.test"}));
    const std::string port = std::to_string(site.port());
    AutoconfigFetch fetch;
    fetch.web.connect_to = {"autoconfig.firm.test:443:127.0.0.1:" + port, "firm.test:443:127.0.0.1:" + port,
                            "mail.firm.test:443:127.0.0.1:" + port};
    const std::string doc = server("incomingServer", "imap", "imap.firm.test", "993", "SSL") +
                            server("outgoingServer", "smtp", "smtp.firm.test", "465", "SSL");
    // The body is a complete document, so only the 404 status can be the reason to go on to the
    // next address.
    site.answer("/mail/config-v1.1.xml", {404, doc, {}});
    site.answer("/.well-known/autoconfig/mail/config-v1.1.xml", {200, doc, {}});
    const auto found = fetch_autoconfig("a@firm.test", fetch);
    ASSERT_TRUE(found);
    // One request for the 404 and one for the answer; the remaining address is not asked.
    EXPECT_EQ(site.requests().size(), 2u);
    EXPECT_FALSE(fetch_autoconfig("a@localhost", fetch));
}

}  // namespace
}  // namespace vrk::mail
