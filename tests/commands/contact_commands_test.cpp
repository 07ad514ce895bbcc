// The contact commands and the owner command through the command table, on a
// small store with one company mailbox and one on a public mail service: who
// the search puts first for which mailboxes, the limit and `only`, the
// rebuild's count, the owner's fields and the refused arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;

// Fixture for the contact and owner commands: MailStore supplies the database and the add and exec
// helpers, and the test app runs the real command table over it. The base is built first, so
// handle() is ready when the constructor makes the state the commands work on.
struct ContactCommands : ::testing::Test, MailStore {
    ContactCommands() {
        state = std::make_shared<shell::AppState>(handle());
        app.managed().manage(state);
        exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
             "('work', 'custom', 'me@Corp.RU', 'Работа', 1), ('home', 'custom', 'me@gmail.com', 'Дом', 2)");
    }

    // Folds both outcomes into one value: a success gives the parsed answer, a refusal gives a
    // string starting with "error: ". A caller can therefore compare either with a single
    // EXPECT_EQ. The error payload must be a JSON string, since get<std::string>() throws on other
    // types.
    json call(const std::string& name, json args = json::object()) {
        auto a = app.call_and_wait(name, std::move(args));
        auto value = json::parse(a.json);
        if (a.ok) return value;
        return "error: " + value.get<std::string>();
    }
    // The answer as the front end receives it, keys in their order.
    std::string text(const std::string& name, json args = json::object()) {
        // The raw string is returned unparsed because nlohmann::json sorts object keys, which
        // would hide a change in the order the command writes them.
        auto a = app.call_and_wait(name, std::move(args));
        EXPECT_TRUE(a.ok) << a.json;
        return a.json;
    }
    // The addresses the search answers, in order.
    std::vector<std::string> search(json args) {
        const json found = call("search_contacts", std::move(args));
        std::vector<std::string> emails;
        // A refused search arrives as a string, not an array. It is recorded as a failure and the
        // function still returns an empty list, so the test goes on to its own comparison.
        if (!found.is_array()) ADD_FAILURE() << found;
        else
            for (const auto& c : found) emails.push_back(c["email"]);
        return emails;
    }
    // Writes a row straight into the contacts table without any letter behind it. The value of
    // sent sets the contact's place in the order by activity, while letters made with add() decide
    // whose correspondent it is.
    void contact(const std::string& email, const std::string& name, int sent) {
        exec("INSERT INTO contacts (email, name, sent) VALUES ('" + email + "', '" + name + "', " +
             std::to_string(sent) + ")");
    }

    std::shared_ptr<shell::AppState> state;
    TestApp app{commands::application_commands()};
};

TEST_F(ContactCommands, RebuildCountsTheContactsOfTheStoredLetters) {
    EXPECT_EQ(call("rebuild_contacts"), 0);
    add({.account = "work", .from_addr = "client@client.ru", .to = "me@corp.ru"});
    add({.account = "work", .from_addr = "boss@corp.ru", .to = "me@corp.ru, Client@client.ru"});
    add({.account = "home", .from_addr = "friend@mail.ru", .to = "me@gmail.com"});
    EXPECT_EQ(call("rebuild_contacts"), 3);
    EXPECT_EQ(search({{"query", "boss"}}), (std::vector<std::string>{"boss@corp.ru"}));
}

TEST_F(ContactCommands, SearchPutsTheMailboxesCorrespondentsAndColleaguesFirst) {
    // These letters tie contacts to mailboxes: outsider and anna wrote to work, anya wrote to
    // home. The contact rows below carry the names and the activity, and stranger has no letter at
    // all.
    add({.account = "work", .from_addr = "outsider@client.ru", .to = "me@corp.ru"});
    add({.account = "work", .from_addr = "anna@CORP.ru", .to = "me@corp.ru"});
    add({.account = "home", .from_addr = "anya@mail.ru", .to = "me@gmail.com"});
    contact("outsider@client.ru", "Анна Внешняя", 50);
    contact("stranger@other.ru", "Анна Чужая", 30);
    contact("anya@mail.ru", "Анна Домашняя", 20);
    contact("anna@corp.ru", "Анна Коллега", 1);
    contact("anna@corp.ru@evil.ru", "Анна Двойная", 0);  // judged by the part after the last "@"
    // With these five, ten contacts match the query. The search without a limit is expected to
    // answer eight, so anna3 and anna4 fall off the end and the default limit is tested too.
    for (int i = 0; i < 5; ++i) contact("anna" + std::to_string(i) + "@far.ru", "Анна Дальняя", 0);

    // Order without any mailbox preference: sent falls 50, 30, 20, 1, and the contacts with 0
    // follow in the order they were inserted.
    const std::vector<std::string> by_activity = {"outsider@client.ru", "stranger@other.ru", "anya@mail.ru",
                                                  "anna@corp.ru",       "anna@corp.ru@evil.ru", "anna0@far.ru",
                                                  "anna1@far.ru",       "anna2@far.ru"};
    EXPECT_EQ(search({{"query", "анна"}}), by_activity);
    // A null accounts value behaves like a missing one, so this is the first three of the same
    // list.
    EXPECT_EQ(search({{"query", "анна"}, {"accounts", nullptr}, {"limit", 3}}),
              (std::vector<std::string>{"outsider@client.ru", "stranger@other.ru", "anya@mail.ru"}));

    // The company mailbox: its colleague first, then its correspondent, then the rest.
    EXPECT_EQ(search({{"query", "анна"}, {"accounts", {"work"}}, {"limit", 5}}),
              (std::vector<std::string>{"anna@corp.ru", "outsider@client.ru", "stranger@other.ru", "anya@mail.ru",
                                        "anna@corp.ru@evil.ru"}));
    // With only set, contacts that are neither colleagues nor correspondents are dropped instead
    // of moved down. The address ending in @evil.ru goes with them, because corp.ru is not its
    // last domain.
    EXPECT_EQ(search({{"query", "анна"}, {"accounts", {"work"}}, {"only", true}}),
              (std::vector<std::string>{"anna@corp.ru", "outsider@client.ru"}));
    // A public mail service's mailbox names no colleagues: only its correspondent moves up.
    EXPECT_EQ(search({{"query", "анна"}, {"accounts", {"home"}}, {"limit", 3}}),
              (std::vector<std::string>{"anya@mail.ru", "outsider@client.ru", "stranger@other.ru"}));
    // The name matches the query, though its capital letter differs, but stranger has no letter
    // with the home mailbox. The answer is an empty array and not an error, which search() would
    // report as a failure.
    EXPECT_EQ(search({{"query", "чужая"}, {"accounts", {"home"}}, {"only", true}}), std::vector<std::string>{});

    EXPECT_EQ(text("search_contacts", {{"query", "внешняя"}}), R"([{"email":"outsider@client.ru","name":"Анна Внешняя","received":0,"sent":50,)"
                          R"("copied":0,"lastAt":0,"title":"","phone":"","org":"","kind":"external"}])");
}

TEST_F(ContactCommands, TheLimitDecidesHowDeepTheSearchLooksForCorrespondents) {
    // The mailbox's one correspondent is the 61st busiest contact: six rows per
    // answer asked, at least 60, reach it only from a limit of 11.
    add({.account = "home", .from_addr = "rare@client.ru", .to = "me@gmail.com"});
    // The sent values run from 100 for busy0 down to 41 for busy59, so rare, with 1, comes after
    // all sixty.
    for (int i = 0; i < 60; ++i) contact("busy" + std::to_string(i) + "@far.ru", "Busy", 100 - i);
    contact("rare@client.ru", "Rare", 1);
    // Limit 10 looks at max(60, 6 * 10) = 60 rows and misses rare, so busy0 stays first. Limit 11
    // looks at 66 rows, finds rare in row 61 and moves it to the front.
    for (const auto& [limit, first] : std::vector<std::pair<int, std::string>>{{10, "busy0@far.ru"}, {11, "rare@client.ru"}}) {
        const auto found = search({{"query", ""}, {"accounts", {"home"}}, {"limit", limit}});
        // Stops the test on a wrong size, since front() on an empty vector is undefined. The empty
        // query matches every contact, so the limit alone sets the size.
        ASSERT_EQ(found.size(), static_cast<std::size_t>(limit));
        EXPECT_EQ(found.front(), first) << limit;
    }
}

TEST_F(ContactCommands, WrongArgumentsAreRefusedBeforeAnySearch) {
    EXPECT_EQ(call("search_contacts", {{"limit", 3}}),
              "error: invalid args `query` for command `search_contacts`: command search_contacts missing required "
              "key query");
    // Each set has one bad value: a number as the query, a negative limit, a bare string where a
    // list of accounts is due, and a string for a boolean.
    for (const json& args : {json{{"query", 5}}, json{{"query", "a"}, {"limit", -1}},
                             json{{"query", "a"}, {"accounts", "work"}}, json{{"query", "a"}, {"only", "yes"}}}) {
        const json answer = call("search_contacts", args);
        // A search that ran would answer an array, and get<std::string>() below would throw on it.
        ASSERT_TRUE(answer.is_string()) << args;
        EXPECT_TRUE(answer.get<std::string>().starts_with("error: invalid args `")) << answer;
    }
}

TEST_F(ContactCommands, OwnerInfoWithoutDeclaredNamesOrSignature) {
    // With no names declared, the owner's name is taken from the sender of this sent letter.
    add({.account = "work", .role = "sent", .from_name = "Мила Орлова", .from_addr = "me@corp.ru", .to = "a@b.ru"});
    exec("INSERT INTO settings (key, value) VALUES ('owner_emails', 'mila@old.example')");
    // addrs is accountAddrs followed by extraAddrs: the two mailboxes in lower case, then the
    // address from the owner_emails setting. primary is the address of the first mailbox.
    EXPECT_EQ(text("owner_info"),
              R"({"names":["Мила Орлова"],"addrs":["me@corp.ru","me@gmail.com","mila@old.example"],"signature":"",)"
              R"("manualNames":"","about":"","accountAddrs":["me@corp.ru","me@gmail.com"],)"
              R"("extraAddrs":["mila@old.example"],"primary":"me@corp.ru"})");
}

}  // namespace
}  // namespace vrk::test
