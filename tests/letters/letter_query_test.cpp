// The letter list command as the front end calls it: the query record in its
// object and its array form, refused keys answered with the decoder's text, and
// the page with the total of all matches.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

// A query goes through the application's command table and comes back as one short string, so a
// page, its total and a refusal can all be compared the same way. gtest builds a new fixture, and
// with it a new MailStore, for each test.
class LetterQuery : public ::testing::Test {
protected:
    // The body runs after the members are built, so state already holds the store when the app
    // takes it over, before the first call.
    LetterQuery() { app.managed().manage(state); }

    // "ids total" of the answer, or "error: " and its text.
    std::string outcome(const std::string& query) {
        auto args = json::Value::object();
        // The query is parsed from text, so a case can send an object, an array or a bare string
        // such as "inbox" in the same argument.
        args["query"] = json::Value::parse(query);
        const auto answer = app.call_and_wait("query_messages", std::move(args));
        // Parsed before ok is checked because a refusal is JSON too: a string holding the error
        // text.
        const auto value = json::Value::parse(answer.json);
        if (!answer.ok) return "error: " + value.get<std::string>();
        std::string ids;
        for (const auto& item : value.at("items")) ids += std::to_string(item.at("id").get<std::int64_t>()) + ",";
        // The total is the answer's own number, not a count of the items: limit 0 gives no ids and
        // still " 5".
        return ids + " " + std::to_string(value.at("total").get<std::int64_t>());
    }

    // Must stay above state, whose initialiser calls mail.handle(). Destruction runs in reverse,
    // so app goes first and mail last.
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
};

TEST_F(LetterQuery, KeysSelectThePageAndTheTotalCountsEveryMatch) {
    // Three letters of one thread (the newest unread one in the middle), one of
    // another account, one in the sent folder, one being moved to the trash.
    const auto a = mail.add({.from_name = "Анна", .subject = "План", .date = 100, .seen = true, .thread_key = "t"});
    const auto b = mail.add({.from_addr = "boss@corp.ru", .date = 200, .thread_key = "t"});
    // The newest of thread "t" but already read: it stands for the thread in a plain threads
    // query, while the unread filter falls back to b at 200.
    const auto c = mail.add({.from_name = "борис", .date = 300, .seen = true, .thread_key = "t"});
    const auto d = mail.add({.account = "a2", .cc = "Chief@Corp.ru, x@corp.ru", .date = 400});
    const auto e = mail.add({.role = "sent", .date = 50, .seen = true});
    // The newest date of the six, yet missing from the unfiltered list: the pending move makes it
    // show under trash only.
    const auto f = mail.add({.date = 500, .pending = "trash"});
    const auto list = [](std::initializer_list<std::int64_t> ids) {
        std::string out;
        for (auto id : ids) out += std::to_string(id) + ",";
        return out;
    };
    const std::string all = list({d, c, b, a, e});

    struct Case {
        std::string query;
        std::string outcome;
    };
    // Offsets count from 0 in d, c, b, a, e: offset 1 with limit 2 gives c, b, and a negative
    // limit takes all the rest from offset 3, a and e. The lower date bound is included and the
    // upper is not, so 200 to 400 leaves out d. Empty ids match nothing, while empty accountIds
    // restrict nothing. In the array form the position stands for the key.
    const Case cases[] = {
        {"{}", all + " 5"},
        {"[]", all + " 5"},
        {R"({"ids": []})", " 0"},
        {R"({"ids": [)" + std::to_string(a) + "," + std::to_string(e) + "]}", list({a, e}) + " 2"},
        {R"({"limit": 0})", " 5"},
        {R"({"limit": 2, "offset": 1})", list({c, b}) + " 5"},
        {R"({"limit": -1, "offset": 3})", list({a, e}) + " 5"},
        {R"({"folder": "inbox", "sort": "date_asc"})", list({a, b, c, d}) + " 4"},
        {R"({"folder": "trash"})", list({f}) + " 1"},  // counted where it is going
        {R"({"threads": true})", list({d, c, e}) + " 3"},
        {R"({"threads": true, "filter": "unread"})", list({d, b}) + " 2"},
        {R"({"filter": {"unread": null}, "accountIds": []})", list({d, b}) + " 2"},
        {R"({"accountIds": ["a2"], "threadKey": ""})", list({d}) + " 1"},
        {R"({"threadKey": "t", "sort": "sender"})", list({b, a, c}) + " 3"},  // "boss@…" for the nameless one
        {R"({"sender": "  BOSS@corp.ru "})", list({b}) + " 1"},
        {R"({"recipient": "chief@corp.ru"})", list({d}) + " 1"},
        {R"({"dateFrom": 200, "dateTo": 400})", list({c, b}) + " 2"},
        {R"(["a1", null, false, null, null, null, "all", "date_asc", 1])", list({e}) + " 4"},
        {R"({"threads": null})",
         "error: invalid args `query` for command `query_messages`: invalid type: null, expected a boolean at "
         "`threads`"},
        {R"({"limit": 10.5})",
         "error: invalid args `query` for command `query_messages`: invalid type: floating point `10.5`, expected "
         "i64 at `limit`"},
        {R"({"sort": "newest"})",
         "error: invalid args `query` for command `query_messages`: unknown variant `newest`, expected one of "
         "`date_desc`, `date_asc`, `sender` at `sort`"},
        {R"({"accountIds": ["a1", 2]})",
         "error: invalid args `query` for command `query_messages`: invalid type: integer `2`, expected a string at "
         "`accountIds`"},
        {"[null,null,false,null,null,null,\"all\",\"date_desc\",200,0,null,null,null,null,null,null]",
         "error: invalid args `query` for command `query_messages`: invalid length 16, expected fewer elements in "
         "array"},
        {"\"inbox\"",
         "error: invalid args `query` for command `query_messages`: invalid type: string \"inbox\", expected struct "
         "MessageQuery"},
    };
    // The loop's c hides the letter id c, which is already written into the expectations by now.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.query), c.outcome) << c.query;

    // outcome() puts a query key into its calls, so the missing key needs a call of its own.
    const auto missing = app.call_and_wait("query_messages", json::Value::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(json::Value::parse(missing.json),
              "invalid args `query` for command `query_messages`: command query_messages missing required key query");
}

TEST_F(LetterQuery, ItemsCarryEverySummaryKeyInOrder) {
    mail.add({.from_name = "Анна", .from_addr = "anna@corp.ru", .subject = "Отчёт", .snippet = "Добрый день",
              .date = 100, .thread_key = "k"});
    const auto answer = app.call_and_wait("query_messages", {{"query", {{"threads", true}}}});
    ASSERT_TRUE(answer.ok) << answer.json;
    // Compared as text, not as parsed values: a changed key order, added spaces or escaped
    // Cyrillic would fail. The id is 1 because this is the first letter in a new store.
    EXPECT_EQ(answer.json,
              R"({"items":[{"id":1,"accountId":"a1","fromName":"Анна","fromAddr":"anna@corp.ru","subject":"Отчёт",)"
              R"("snippet":"Добрый день","date":100,"seen":false,"hasAttachments":false,"tags":[],"threadCount":1,)"
              R"("threadUnread":1,"threadKey":"k"}],"total":1})");
}

}  // namespace
}  // namespace vrk::test
