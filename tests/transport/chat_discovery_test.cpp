// Chat-service discovery and mail-exchanger lookups against servers of the
// test's own on 127.0.0.1: a DNS responder, a DNS-over-HTTPS endpoint and the
// mail domain's HTTPS server (certificate of the test CA, reached through a
// connect-to route). Only https service addresses may come out of it.
#include <gtest/gtest.h>

#include "core/dns/chat_service.hpp"
#include "core/dns/doh.hpp"
#include "core/dns/mail_exchangers.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/dns_responder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/web_responder.hpp"

namespace vrk::dns {
namespace {

using test::CannedAnswer;
using Texts = std::vector<std::string>;

TEST(TxtRecordFields, AcceptsOnlyVersionedHttpsRecords) {
    // A null second value marks a text that must be refused. Field names and the version are
    // matched in any case, blanks around them are dropped, the fields may come in either order,
    // and slashes at the end of the address are cut. Of two url fields the last one counts. The
    // scheme itself must be written in lower case and be followed by a host.
    const std::pair<const char*, const char*> cases[] = {
        {"v=vorna1; url=https://chat.example.test/", "https://chat.example.test"},
        {"V = VORNA1 ; URL = https://chat.example.test/// ", "https://chat.example.test"},
        {"url=https://a.test/?x=1;v=vorna1", "https://a.test/?x=1"},
        {"v=vorna1;url=https://old.test;url=https://new.test", "https://new.test"},
        {"v=vorna1; url=https://a.test;", nullptr},     // empty part after the last ";"
        {"v=vorna1;;url=https://a.test", nullptr},     // empty part between two ";"
        {"url=https://a.test", nullptr},               // no version
        {"v=vorna2; url=https://a.test", nullptr},
        {"v=vorna1; v=vorna0; url=https://a.test", nullptr},
        {"v=vorna1; url=HTTPS://a.test", nullptr},
        {"v=vorna1; url=ftp://a.test", nullptr},
        {"v=vorna1; url=https://", nullptr},
        // Unauthenticated DNS must not send sign-in tokens in the clear.
        {"v=vorna1; url=http://chat.example.test", nullptr},
        {"v=vorna1; url=http://127.0.0.1:8080", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        const auto url = txt_record_fields(text);
        // Comparing two optionals lets a refused text fail the check without reading an empty
        // result. In the other branch *url is evaluated only when the check fails, which means
        // that it holds a value.
        if (expected) EXPECT_EQ(url, std::optional<std::string>(expected)) << text;
        else EXPECT_FALSE(url) << text << " gave " << *url;
    }
}

TEST(TxtRecordFields, LoopbackHttpOnlyUnderTheTestSwitch) {
    // The switch widens the rule for loopback hosts alone; plain http to a named host stays
    // refused, as the third check shows.
    const WebAccess tests{.connect_to = {}, .allow_loopback_http = true};
    EXPECT_EQ(txt_record_fields("v=vorna1;url=http://127.0.0.1:8080/", tests), "http://127.0.0.1:8080");
    EXPECT_EQ(txt_record_fields("v=vorna1;url=http://[::1]:8080", tests), "http://[::1]:8080");
    EXPECT_FALSE(txt_record_fields("v=vorna1;url=http://chat.example.test", tests));
    // The host must be the loopback address as a whole. Here it is only the start of a longer
    // name, and on the next line it is the user part before "@", so the real host is evil.test in
    // both.
    EXPECT_FALSE(txt_record_fields("v=vorna1;url=http://127.0.0.1.evil.test", tests));
    EXPECT_FALSE(txt_record_fields("v=vorna1;url=http://127.0.0.1@evil.test", tests));
}

TEST(TxtUnquote, JoinsQuotedStrings) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("v=vorna1;" "url=https://a.test")", "v=vorna1;url=https://a.test"},
        {R"(  "one"  )", "one"},
        {"plain text ", "plain text"},
        {"", ""},
        {R"("a\"b")", R"(a\)"},
    };
    for (const auto& [datum, expected] : cases) EXPECT_EQ(txt_unquote(datum), expected) << datum;
}

TEST(ProviderFromMx, FirstKnownHostDecides) {
    // Order decides, not the number of matches: mx.firm.ru is unknown and passed over, then the
    // Google host settles it before the Yandex one is reached.
    EXPECT_EQ(provider_from_mx({"mx.firm.ru", "aspmx.l.google.com", "mx.yandex.net"}), "gmail");
    EXPECT_EQ(provider_from_mx({"mx.yandex.ru"}), "yandex");
    EXPECT_EQ(provider_from_mx({"alt1.gmail-smtp-in.l.googlemail.com"}), "gmail");
    EXPECT_EQ(provider_from_mx({"mxs.mail.ru"}), "mailru");
    // The bare domain is not enough; the known hosts are names below it, such as mx.yandex.net
    // above.
    EXPECT_FALSE(provider_from_mx({"yandex.net", "google.com"}));
    EXPECT_FALSE(provider_from_mx({}));
}

// GoogleTest builds a new fixture for each test, so the questions and requests recorded by the
// responders start out empty. The mail domain's server is a pointer because it can be made only in
// SetUp, once ca_ exists to issue its certificate.
class LookupServers : public ::testing::Test {
protected:
    void SetUp() override {
        ca_ = std::make_unique<test::TestCa>(dir_.path());
        // A fatal failure here keeps the test body from running, so no test goes on with a
        // certificate authority that the client does not trust.
        ASSERT_TRUE(net::add_test_trust_anchor(ca_->ca_pem()));
        domain_site_ = std::make_unique<test::WebResponder>(ca_->issue_server("site", {"example.test"}));
        // The port is read from the running responder, so the settings can be filled in only after
        // the servers exist.
        settings_.resolver.servers = {{"127.0.0.1", dns_.port()}};
        settings_.resolver.query_timeout = std::chrono::milliseconds(2000);
        // Both endpoints are the same responder, told apart by path. Their order in the list is
        // the order in which they are asked.
        settings_.doh_endpoints = {doh_url("/first"), doh_url("/second")};
        settings_.web.allow_loopback_http = true;  // the DoH endpoints above are plain http
        // Connections meant for example.test:443 go to the local port, while the URL and the
        // certificate check keep the name example.test.
        settings_.web.connect_to = {"example.test:443:127.0.0.1:" + std::to_string(domain_site_->port())};
    }

    std::string doh_url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(doh_.port()) + path;
    }

    test::TempDir dir_;
    std::unique_ptr<test::TestCa> ca_;
    test::DnsResponder dns_;
    test::WebResponder doh_;
    std::unique_ptr<test::WebResponder> domain_site_;
    LookupSettings settings_;
};

TEST_F(LookupServers, TxtRecordGivesTheService) {
    dns_.add_txt("_vorna.example.test", {"v=VORNA1 ; url=https://chat.example.test/ "});
    // The address is taken out of the angle brackets and its domain is put in lower case before
    // "_vorna." goes in front. A usable record ends the search, so neither DNS over HTTPS nor the
    // domain's own site is asked.
    EXPECT_EQ(discover_chat_service("Иван <ivan@Example.TEST>", settings_), "https://chat.example.test");
    EXPECT_EQ(dns_.questions(), (Texts{"_vorna.example.test"}));
    EXPECT_TRUE(doh_.requests().empty());
    EXPECT_TRUE(domain_site_->requests().empty());
}

TEST_F(LookupServers, SecondTxtRecordCountsWhenTheFirstIsUnusable) {
    dns_.add_txt("_vorna.example.test", {"v=vorna1;url=https://a.test;"});
    dns_.add_txt("_vorna.example.test", {"v=vorna1;", "url=https://b.test"});
    EXPECT_EQ(discover_chat_service("a@b@example.test", settings_), "https://b.test");
}

TEST_F(LookupServers, HttpAnswerIsRefusedAndTheWellKnownDocumentFollows) {
    dns_.add_txt("_vorna.example.test", {"v=vorna1; url=http://chat.example.test"});
    // A refused record does not end the search; it only skips DNS over HTTPS and goes on to the
    // domain's own document.
    domain_site_->answer("/.well-known/vorna", {200, R"({"service":"https://org.example.test/"})", {}});
    EXPECT_EQ(discover_chat_service("ivan@example.test", settings_), "https://org.example.test");
    // The DNS answer had texts, so DNS over HTTPS is not asked.
    EXPECT_TRUE(doh_.requests().empty());
}

TEST_F(LookupServers, WithoutTxtRecordsDnsOverHttpsIsAsked) {
    // Valid JSON without an "Answer" list yields no texts, so the second endpoint is asked. Type
    // 16 is TXT, and its data goes through the same joining of quoted strings as in TxtUnquote.
    doh_.answer("/first", {200, R"({"Status":0})", {}});
    doh_.answer("/second", {200, R"({"Answer":[{"type":16,"data":"\"v=vorna1;\" \"url=https://doh.example.test\""}]})", {}});
    EXPECT_EQ(discover_chat_service("ivan@example.test", settings_), "https://doh.example.test");
    const auto asked = doh_.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].target, "/first?name=_vorna.example.test&type=TXT");
    EXPECT_NE(asked[0].head.find("accept: application/dns-json"), std::string::npos);
}

TEST_F(LookupServers, SilentNameServersFallBackToDnsOverHttps) {
    // Silence leads on to DNS over HTTPS just as an answer without texts does. The short deadline
    // below bounds the wait for the silent server.
    dns_.stay_silent();
    settings_.dns_deadline = std::chrono::milliseconds(200);
    doh_.answer("/first", {200, R"({"Answer":[{"type":16,"data":"v=vorna1;url=https://late.example.test"}]})", {}});
    EXPECT_EQ(discover_chat_service("ivan@example.test", settings_), "https://late.example.test");
}

TEST_F(LookupServers, WellKnownDocumentsAreReadWhateverTheStatus) {
    // A service that is not a string gives nothing, so the second path is tried. There the 503
    // does not matter: the body is read, and the slashes at the end are cut.
    domain_site_->answer("/.well-known/vorna", {500, R"({"service":42})", {}});
    domain_site_->answer("/.well-known/vorna-chat", {503, R"({"service":"https://second.example.test//"})", {}});
    EXPECT_EQ(discover_chat_service("ivan@example.test", settings_), "https://second.example.test");

    // The fixture allows http only for loopback hosts, so this address is still refused and no
    // source is left.
    domain_site_->answer("/.well-known/vorna-chat", {200, R"({"service":"http://second.example.test"})", {}});
    EXPECT_FALSE(discover_chat_service("ivan@example.test", settings_));
}

TEST_F(LookupServers, RedirectToPlainHttpIsNeverFollowed) {
    test::WebResponder plain;
    plain.answer("/.well-known/vorna", {200, R"({"service":"https://plain.example.test"})", {}});
    // The target is on loopback, where the fixture's switch would accept plain http as a service
    // address, so only the rule on redirects can stop it. The empty request list at the end shows
    // that the target was never contacted, not merely that its document was dropped.
    const std::string to_plain = "Location: http://127.0.0.1:" + std::to_string(plain.port()) + "/.well-known/vorna";
    domain_site_->answer("/.well-known/vorna", {302, "", {to_plain}});
    EXPECT_FALSE(discover_chat_service("ivan@example.test", settings_));
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(LookupServers, UntrustedCertificateGivesNothing) {
    // This second authority is not added to the trust anchors. Its certificate names the right
    // host, example.test, so the unknown issuer is the only reason for refusal.
    test::TestCa stranger(dir_.path(), "Stranger CA", "stranger");
    test::WebResponder other_site(stranger.issue_server("other", {"example.test"}));
    other_site.answer("/.well-known/vorna", {200, R"({"service":"https://spoofed.example.test"})", {}});
    settings_.web.connect_to = {"example.test:443:127.0.0.1:" + std::to_string(other_site.port())};
    EXPECT_FALSE(discover_chat_service("ivan@example.test", settings_));
}

TEST_F(LookupServers, AddressWithoutAtAsksNothing) {
    // Without "@" there is no domain to ask about, and the lookup ends before the first question.
    EXPECT_FALSE(discover_chat_service("ivan.example.test", settings_));
    EXPECT_TRUE(dns_.questions().empty());
    EXPECT_TRUE(doh_.requests().empty());
}

TEST_F(LookupServers, MailExchangersBestFirst) {
    // Hosts are sorted by preference, lowest first, and by name within the same preference: 10 mx,
    // then 20 a, a, b. Names are put in lower case and lose the final dot, and a repeated host is
    // kept twice. The final dot of the asked domain goes as well.
    dns_.add_mx("example.org", 20, "B.example.org.");
    dns_.add_mx("example.org", 10, "mx.example.org.");
    dns_.add_mx("example.org", 20, "a.example.org.");
    dns_.add_mx("example.org", 20, "a.example.org.");
    EXPECT_EQ(lookup_mx("example.org.", settings_),
              (Texts{"mx.example.org", "a.example.org", "a.example.org", "b.example.org"}));
    EXPECT_EQ(dns_.questions(), (Texts{"example.org"}));
}

TEST_F(LookupServers, MailExchangersOverDnsOverHttps) {
    // Type 5 is an alias, not a mail exchanger, so this answer holds no host and the next endpoint
    // is asked.
    doh_.answer("/first", {404, R"({"Answer":[{"type":5,"data":"alias.example.org."}]})", {}});
    // Only entries whose type is the number 15 (MX) count, which leaves out the alias and the type
    // written as a string. The data needs a space between preference and host. An odd preference
    // does not cost the host its place in the list: "x" and 70000, which is beyond the 16-bit
    // range, still give mx2 and mx3.
    doh_.answer("/second", {200,
                            R"({"Answer":[{"type":5,"data":"alias."},{"type":15,"data":"x mx2.example.org"},)"
                            R"({"type":15,"data":"+5 MX.Example.org."},{"type":15,"data":"70000 mx3.example.org."},)"
                            R"({"type":15,"data":"nospace"},{"type":"15","data":"1 str.example.org"}]})",
                            {}});
    EXPECT_EQ(lookup_mx("example.org", settings_), (Texts{"mx.example.org", "mx2.example.org", "mx3.example.org"}));
    EXPECT_EQ(doh_.requests().back().target, "/second?name=example.org&type=MX");
}

}  // namespace
}  // namespace vrk::dns
