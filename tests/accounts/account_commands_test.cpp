// The mail account commands at the command boundary, with loopback peers for
// every lookup: what `discover_servers` and `domain_info` answer from the
// built-in table (without a single request), an autoconfig document, the MX
// hosts and an organisation server's mail settings; and `accounts`, the list
// the page shows.
#include <gtest/gtest.h>

#include <future>

#include "app/accounts/sign_in_services.hpp"
#include "app/commands/command_list.hpp"
#include "app/commands/dispatcher.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/support/dns_responder.hpp"
#include "tests/support/web_responder.hpp"

namespace vrk::accounts {
namespace {

// Names no authentication method, and the answers built from it carry "password":true.
constexpr const char* kDocument = R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="firm.test">
<incomingServer type="imap"><hostname>imap.firm.test</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
<outgoingServer type="smtp"><hostname>smtp.firm.test</hostname><port>465</port><socketType>SSL</socketType></outgoingServer>
</emailProvider></clientConfig>)";

// OAuth2 is the sole method on both servers, which is what turns "password" to false in the
// answer. The outgoing server gives no port, yet 465 is expected for it.
constexpr const char* kOAuthOnly = R"(<clientConfig><emailProvider id="org"><displayShortName>Орг</displayShortName>
<incomingServer type="imap"><hostname>imap.orgmail.test</hostname><port>993</port><socketType>SSL</socketType>
<authentication>OAuth2</authentication></incomingServer>
<outgoingServer type="smtp"><hostname>smtp.orgmail.test</hostname><socketType>SSL</socketType>
<authentication>OAuth2</authentication></outgoingServer></emailProvider></clientConfig>)";

// Puts the real command table in front of loopback web and DNS peers. Members are built in
// declaration order, and that order matters: the directory comes before the authority that uses
// it, the authority before the web responder whose certificate it issues, and all of them before
// the constructor body reads the ports.
class AccountCommands : public test::AccountSyncTest {
protected:
    AccountCommands() {
        // The responder's certificate comes from this test authority, so it has to be trusted
        // before the first HTTPS lookup.
        EXPECT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
        // Every web request, whatever its host, reaches the responder and is counted.
        sign_in->discovery.lookup.web.connect_to = {"::127.0.0.1:" + std::to_string(web.port())};
        // Name lookups go to the local responder's port, which lets the tests both supply MX
        // records and check that no question was asked.
        sign_in->discovery.lookup.resolver.servers = {{"127.0.0.1", dns.port()}};
        // Without DNS-over-HTTPS endpoints, lookups cannot take that way round the responder or
        // add web requests to the counted ones.
        sign_in->discovery.lookup.doh_endpoints.clear();
        // Handed over once the lookup settings are in place; the fixture keeps its own shared
        // reference.
        managed.manage(sign_in);
    }

    // Runs a command by name and blocks until it replies. The reply callback holds the local
    // promise by reference, which works because get() keeps this frame alive until the answer is
    // set. A command that never replies hangs the test, and a second reply would make set_value
    // throw.
    commands::Answer call(const std::string& name, json::Value args) {
        std::promise<commands::Answer> answered;
        commands::serve_call(table, commands::CommandCall{
                                        .name = name,
                                        .args = std::move(args),
                                        .reply = commands::CommandReply(
                                            [&](commands::Answer a) { answered.set_value(std::move(a)); }),
                                        .app = &app,
                                    });
        return answered.get_future().get();
    }
    // For lookups that should succeed. On a failure the answer's text is logged and still
    // returned, so the caller's comparison shows it as well; calls expected to fail go through
    // call().
    std::string discovered(const std::string& email) {
        auto answer = call("discover_servers", {{"email", email}});
        EXPECT_TRUE(answer.ok) << answer.json;
        return answer.json;
    }

    const commands::CommandTable table = commands::application_commands();
    std::shared_ptr<SignInServices> sign_in = std::make_shared<SignInServices>();
    test::TempDir certificates;
    test::TestCa ca{certificates.path()};
    // One server stands in for every host, so its certificate must list each name the lookups may
    // use: the autoconfig, bare and mail names of each domain, and the organisation server. A test
    // with a new domain needs its names added here.
    test::WebResponder web{ca.issue_server("discovery", {"autoconfig.firm.test", "firm.test", "mail.firm.test",
                                                         "autoconfig.mxonly.test", "mxonly.test", "mail.mxonly.test",
                                                         "autoconfig.orgmail.test", "orgmail.test",
                                                         "mail.orgmail.test", "org.example.org"})};
    test::DnsResponder dns;
};

TEST_F(AccountCommands, AConsumerDomainIsAnsweredWithoutARequest) {
    EXPECT_EQ(discovered("Ivan@Gmail.com"),
              R"({"servers":{"imapHost":"imap.gmail.com","imapPort":993,"smtpHost":"smtp.gmail.com","smtpPort":465,)"
              R"("caldav":""},"source":"ispdb","name":"Gmail","password":true})");
    // The leading space and the capitals must not keep the address from matching the built-in
    // table.
    auto info = call("domain_info", {{"email", " Ivan@GMAIL.com"}});
    EXPECT_EQ(info.json, R"({"provider":"gmail","source":"domain","mx":[],"vorna":"","service":"","password":true})");
    EXPECT_EQ(web.connections(), 0);
    EXPECT_TRUE(dns.questions().empty());

    // An address without a domain is refused by both commands, each with its own wording, and the
    // error is a bare JSON string instead of an object.
    EXPECT_EQ(call("discover_servers", {{"email", "ivan"}}).json, R"("авторизация: введите адрес целиком: имя@домен")");
    EXPECT_EQ(call("domain_info", {{"email", "ivan"}}).json, R"("авторизация: адрес без домена")");
}

TEST_F(AccountCommands, TheFirstAutoconfigAddressThatServesADocumentWins) {
    web.answer("/mail/config-v1.1.xml", {404, "нет", {}});
    // The first address tried answers 404, so the search has to go on to the well-known path on
    // the domain itself.
    web.answer("/.well-known/autoconfig/mail/config-v1.1.xml", {200, kDocument, {}});
    EXPECT_EQ(discovered("boss@firm.test"),
              R"({"servers":{"imapHost":"imap.firm.test","imapPort":993,"smtpHost":"smtp.firm.test","smtpPort":465,)"
              R"("caldav":"https://imap.firm.test"},"source":"autoconfig","name":"","password":true})");
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The address travels in the query with its @ encoded as %40.
    EXPECT_EQ(requests[0].target, "/mail/config-v1.1.xml?emailaddress=boss%40firm.test");
    // Both requests land on the same responder, so the Host header is what tells which host was
    // meant.
    EXPECT_NE(requests[0].head.find("Host: autoconfig.firm.test"), std::string::npos);
    EXPECT_NE(requests[1].head.find("Host: firm.test"), std::string::npos);
    // A document that was found ends the search before MX records are asked for.
    EXPECT_TRUE(dns.questions().empty());
}

TEST_F(AccountCommands, MxHostsThenTheOrganisationServersThenTheGuess) {
    // The record is written with its final dot, while domain_info reports mx.yandex.net without
    // it. No autoconfig document is set up for this domain, so the MX host decides the provider.
    dns.add_mx("mxonly.test", 10, "mx.yandex.net.");
    EXPECT_EQ(discovered("boss@mxonly.test"),
              R"({"servers":{"imapHost":"imap.yandex.ru","imapPort":993,"smtpHost":"smtp.yandex.ru","smtpPort":465,)"
              R"("caldav":""},"source":"ispdb","name":"Яндекс","password":true})");
    // The same match is labelled "mx" here but "ispdb" by discover_servers.
    EXPECT_EQ(call("domain_info", {{"email", "boss@mxonly.test"}}).json,
              R"({"provider":"yandex","source":"mx","mx":["mx.yandex.net"],"vorna":"","service":"","password":true})");

    // Nothing known of the domain: the guess, until an organisation server knows better.
    EXPECT_EQ(discovered("boss@orgmail.test"),
              R"({"servers":{"imapHost":"mail.orgmail.test","imapPort":993,"smtpHost":"mail.orgmail.test",)"
              R"("smtpPort":465,"caldav":"https://mail.orgmail.test"},"source":"guess","name":"","password":true})");
    secrets::OrgSession session;
    // The service address ends in a slash, and the request is still expected at /v1/mailconfig.
    session.service = "https://org.example.org/";
    // The session belongs to a mailbox of another domain, firm.test, and is consulted for
    // orgmail.test all the same.
    state->put_organisation("custom:boss@firm.test", session);
    web.answer("/v1/mailconfig", {200, json::to_json_text(json::Value{{"xml", kOAuthOnly}}), {}});
    // The same address got the guess a moment ago, so this also shows that a guess does not stick
    // once a better source exists.
    EXPECT_EQ(discovered("boss@orgmail.test"),
              R"({"servers":{"imapHost":"imap.orgmail.test","imapPort":993,"smtpHost":"smtp.orgmail.test",)"
              R"("smtpPort":465,"caldav":""},"source":"ispdb","name":"Орг","password":false})");
    // The organisation server is sent the domain and its MX list, not the mailbox name; the list
    // is empty because no record was added for orgmail.test.
    EXPECT_EQ(web.requests().back().body, R"({"domain":"orgmail.test","mx":[]})");
}

TEST_F(AccountCommands, TheAccountListShowsEachMailboxWithItsLastSync) {
    EXPECT_EQ(call("accounts", json::Value::object()).json, "[]");
    // The id is in lower case while the address keeps its capital A, and the list must return both
    // as stored. The label is the address itself.
    add_account("custom:a@firm.test", "A@firm.test");
    // No error text is given, which the list shows as a null lastError beside the time passed
    // here.
    ASSERT_TRUE(mail::set_sync_status(state->store(), "custom:a@firm.test", std::nullopt, 1'780'000'100));
    EXPECT_EQ(call("accounts", json::Value::object()).json,
              R"([{"id":"custom:a@firm.test","provider":"custom","email":"A@firm.test","label":"A@firm.test",)"
              R"("unread":0,"stored":0,"remoteTotal":0,"lastSyncAt":1780000100,"lastError":null,"senderName":""}])");
}

}  // namespace
}  // namespace vrk::accounts
