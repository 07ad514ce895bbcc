// The people-list and VIP commands through the command table on a small store:
// rules read, written, clamped and removed with their event, the VIP address
// list, the dossier lists and counters, the name look-up and the address for a
// typed name, and the arguments each command refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/persons/person_list.hpp"
#include "tests/commands/person_bed.hpp"

using namespace vrk;

namespace {

using test::parse;

// Supplies a small population and readers that reduce answers to names, so that expected lists
// stay short. Tests that need the population call people() themselves; the others start with an
// empty store and add their own rows.
class PersonCommands : public test::PersonBed {
protected:
    // The user's mailbox, a colleague renamed by the directory, another one
    // known only to the directory, a client in the dossier, a robot, a card
    // without addresses, a stranger and an address-book friend.
    void people() {
        exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a', 'custom', 'me@corp.ru', 'Я', 1);"
             "INSERT INTO directory (email, account_id, kind, name, title, dept, primary_email, updated_at) VALUES "
             "('kolya@corp.ru', 'a', 'person', 'Николай Петров', 'Инженер', 'Отдел связи', 'kolya@corp.ru', 0),"
             "('olga@corp.ru', 'a', 'person', 'Ольга Смирнова', 'Юрист', '', 'olga@corp.ru', 0);"
             "INSERT INTO contacts (email, name, received, sent, last_at) VALUES "
             "('boss@client.ru', 'Босс', 3, 2, 300), ('kolya@corp.ru', '', 1, 1, 200),"
             "('stranger@out.ru', ' ', 1, 0, 100), ('friend@book.ru', 'Друг', 0, 0, 50);"
             "INSERT INTO book (account_id, email, name) VALUES ('a', 'friend@book.ru', 'Друг Книжный');");
        // The update times fall from 5 to 2 in the order of creation, well below those the look-up
        // test gives its own persons.
        boss = person("Клиент Главный", {"boss@client.ru"}, 5);
        exec("UPDATE persons SET notes = 'Любит звонки' WHERE id = " + std::to_string(boss));
        exec("INSERT INTO dossier_members (person_id, account_id) VALUES (" + std::to_string(boss) + ", 'a')");
        // The name is just the part of the address before the @, which is what lets the
        // directory's name replace it.
        kolya = person("kolya", {"kolya@corp.ru"}, 4);
        person("", {"noreply@shop.ru"}, 3);
        person("Пустой", {}, 2);
    }
    // "name" of each listed entry, "*" after the owner's.
    std::vector<std::string> names(const std::string& list) {
        std::vector<std::string> out;
        // The star marks the user's own card, so one comparison checks the names, their order and
        // whose card it is.
        for (const auto& e : parse(list)) out.push_back(e["name"].get<std::string>() + (e["isOwner"].get<bool>() ? "*" : ""));
        return out;
    }
    std::vector<std::string> listed(const std::string& q, const std::string& category,
                                    json::Value accounts = nullptr) {
        // Null accounts, the default, mean that no mailbox was chosen.
        return names(answer("persons", {{"q", q}, {"category", category}, {"accounts", std::move(accounts)}}));
    }

    std::vector<std::string> vip_list() {
        std::vector<std::string> out;
        for (const auto& e : parse(answer("vip_emails"))) out.push_back(e.get<std::string>());
        // Sorted here so that the tests do not depend on the order in which the command lists
        // addresses.
        std::ranges::sort(out);
        return out;
    }

    // Both ids stay 0 until people() has run.
    std::int64_t boss = 0;
    std::int64_t kolya = 0;
};

// Hours and channels are taken as JSON values and not as numbers and lists, so the refusal test
// can pass wrong types through the same helper.
json::Value rule(bool notify, json::Value hours, json::Value channels) {
    return {{"notifyNew", notify}, {"replyHours", std::move(hours)}, {"channels", std::move(channels)}};
}

TEST_F(PersonCommands, RulesAreStoredClampedReadBackAndRemoved) {
    // This local hides the fixture's member of the same name, which stays 0 because people() is
    // not called here.
    const auto boss = person("Начальник", {"boss@corp.ru", "boss@home.ru", "b.oss@corp.ru"});
    // One address is put into the store with capitals, to show that the VIP list gives it in lower
    // case.
    exec("UPDATE person_emails SET email = 'Boss@Home.ru' WHERE email = 'boss@home.ru'");
    EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), "null");
    EXPECT_EQ(vip_list(), std::vector<std::string>{});

    // Hours are held between 0 and 168, so -5 becomes 0 and 500 becomes 168. Channels are stored
    // as one text joined by commas, which is why the single entry "tg,chat" is read back as two.
    struct Case {
        json::Value hours;
        json::Value channels;
        const char* read_back;
    } cases[] = {
        {-5, {"tg"}, R"({"notifyNew":false,"replyHours":0,"channels":["tg"]})"},
        {500, {" tg", "", "chat "}, R"({"notifyNew":false,"replyHours":168,"channels":["tg","chat"]})"},
        {4, {"tg,chat"}, R"({"notifyNew":false,"replyHours":4,"channels":["tg","chat"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read_back);
        const auto events = events_named("vip-updated");
        EXPECT_EQ(answer("person_rule_set", {{"id", boss}, {"rule", rule(false, c.hours, c.channels)}}), "null");
        EXPECT_EQ(events_named("vip-updated"), events + 1);
        EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), c.read_back);
    }
    // Blanks and empty parts are kept as written; only reading drops them.
    answer("person_rule_set", {{"id", boss}, {"rule", rule(false, 1, {" tg", "", "chat "})}});
    // Three entries, the middle one empty, are joined into ' tg,,chat '. Cleaning happens on the
    // way out, so the column may hold parts that no reader sees.
    EXPECT_EQ(number("SELECT channels = ' tg,,chat ' FROM person_rules"), 1);

    // A rule that announces nothing still makes every address a VIP one.
    EXPECT_EQ(vip_list(), (std::vector<std::string>{"b.oss@corp.ru", "boss@corp.ru", "boss@home.ru"}));

    // A missing rule and a null one both remove it. The second round finds nothing left to remove
    // and is still answered and announced with an event.
    for (const json::Value& removal : {json::Value::object(), json::Value{{"rule", nullptr}}}) {
        json::Value args = removal;
        args["id"] = boss;
        const auto events = events_named("vip-updated");
        EXPECT_EQ(answer("person_rule_set", args), "null");
        EXPECT_EQ(events_named("vip-updated"), events + 1);
        EXPECT_EQ(answer("person_rule_get", {{"id", boss}}), "null");
        EXPECT_EQ(vip_list(), std::vector<std::string>{});
    }

    // Nobody has the id: the foreign key refuses, nothing is told.
    const auto events = events_named("vip-updated");
    // The write itself fails, and the event depends on its success, so listeners are not told of a
    // rule that does not exist.
    EXPECT_EQ(answer("person_rule_set", {{"id", 9999}, {"rule", rule(true, 2, {"tg"})}}),
              "error: хранилище: FOREIGN KEY constraint failed");
    EXPECT_EQ(events_named("vip-updated"), events);
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_rules"), 0);
}

// A rule whose "notifyNew" is not a boolean.
json::Value rule_of(json::Value notify) {
    return {{"notifyNew", std::move(notify)}, {"replyHours", 2}, {"channels", {"tg"}}};
}

TEST_F(PersonCommands, PersonsListTheDossierOrWhatASearchFinds) {
    people();
    using Names = std::vector<std::string>;
    // The user's own card is made from his mailbox and comes first.
    const Names dossier{"me*", "Клиент Главный", "Николай Петров", "Ольга Смирнова"};
    EXPECT_EQ(listed("", ""), dossier);
    // A query of blanks alone counts as no query and gives the dossier, not a search.
    EXPECT_EQ(listed("   ", ""), dossier);
    // Two listings have run by now, and the user's card was made once.
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons WHERE category = 'я'"), 1);
    // The colleague named after his address took the directory's name for good.
    EXPECT_EQ(number("SELECT name = 'Николай Петров' FROM persons WHERE id = " + std::to_string(kolya)), 1);

    auto list = parse(answer("persons", {{"q", ""}, {"category", ""}}));
    EXPECT_EQ(list[0]["curated"], true);
    EXPECT_EQ(list[0]["inDossier"], true);
    // The letter counts and the last time come from the contact row (3, 2, 300), the other texts
    // from the stored card. The dossier membership makes the card count as curated, and no
    // directory entry leaves the line empty.
    EXPECT_EQ(list[1],
              parse(R"({"id":)" + std::to_string(boss) +
                  R"(,"name":"Клиент Главный","category":"","org":"","role":"","notes":"Любит звонки","tags":"",)"
                  R"("fields":{},"emails":["boss@client.ru"],"primaryEmail":"","updatedAt":5,"curated":true,)"
                  R"("received":3,"sent":2,"lastAt":300,"isOwner":false,"scope":"external","inDossier":true,"line":""})"));
    EXPECT_EQ(list[2]["role"], "Инженер");
    // The line joins the directory's title and department with a comma.
    EXPECT_EQ(list[2]["line"], "Инженер, Отдел связи");
    // Olga is known from the directory alone and is listed without a card being made, so her id is
    // 0. Code that uses these ids must be ready for that.
    EXPECT_EQ(list[3]["id"], 0);
    EXPECT_EQ(list[3]["scope"], "org");

    struct Case {
        const char* q;
        const char* category;
        Names names;
    } cases[] = {
        {"CLIENT", "", {"Клиент Главный"}},          // an address, in any letter case
        {"  звонки ", "", {"Клиент Главный"}},       // a note
        {"", "@book", {"Друг"}},                     // address-book people, in the dossier or not
        {"", "@dir", {"Николай Петров", "Ольга Смирнова"}},
        {"", "@ext", {"Клиент Главный"}},
        {"", "сервис", {}},                          // services only in the dossier without a search
        {"пуст", "сервис", {"Пустой"}},
        {"stranger", "", {"stranger"}},              // a blank contact name gives its address's name
        {"shop", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.q) + "|" + c.category);
        EXPECT_EQ(listed(c.q, c.category), c.names);
    }
    list = parse(answer("persons", {{"q", "пуст"}, {"category", ""}}));
    ASSERT_EQ(list.size(), 1u);
    // The card was stored without a category. It has no address, and the list reports it as a
    // service.
    EXPECT_EQ(list[0]["category"], "сервис");
    EXPECT_EQ(list[0]["scope"], "service");

    // With a mailbox chosen, a contact stays only when it is that mailbox's correspondent.
    EXPECT_EQ(listed("book", "", {"a"}), Names{"Друг"});
    EXPECT_EQ(listed("stranger", "", {"a"}), Names{});
    EXPECT_EQ(listed("", "", {"a"}), dossier);
}

TEST_F(PersonCommands, TheDossierCountIsKeptAMinute) {
    people();
    // The four are the user, the client and the two colleagues, the same as in the dossier list.
    // This call also starts the minute for the count without a chosen mailbox.
    EXPECT_EQ(answer("persons_count"), "4");
    EXPECT_EQ(answer("persons_count", {{"accounts", {"a"}}}), "4");
    const auto added = person("Новый", {"new@x.ru"});
    exec("INSERT INTO dossier_members (person_id, account_id) VALUES (" + std::to_string(added) + ", 'a')");
    exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('b', 'custom', 'me@home.ru', 'Б', 2)");
    // Counted within the minute: the added member does not show yet.
    EXPECT_EQ(answer("persons_count"), "4");

    // Calls the counter directly with a made-up time, since the command leaves the test no way to
    // move the clock. A failed count gives -1.
    auto at = [&](std::vector<std::string> accounts, std::int64_t now) {
        auto n = persons::persons_count(store(), std::move(accounts), now);
        return n.ok() ? *n : -1;
    };
    // The new pair of mailboxes has no kept count, so this one is fresh: the earlier four and the
    // added member.
    EXPECT_EQ(at({"b", "a"}, 1000), 5);
    // Removes the memberships of the client and the added person, so a fresh count would be 5 - 2
    // = 3.
    exec("DELETE FROM dossier_members WHERE account_id = 'a'");
    // After 59 seconds the old figure still stands, although the rows behind it are gone.
    EXPECT_EQ(at({"a", "b"}, 1059), 5);  // one key for either order
    // At exactly 60 seconds the kept count has run out and the rows are counted again.
    EXPECT_EQ(at({"a", "b"}, 1060), 3);
}

TEST_F(PersonCommands, LookupRanksNamesAndMakesPersonsOfOutsideNames) {
    people();
    // Thirty-five persons with update times 101 to 135: more than the largest answer allowed, and
    // all changed later than those of people().
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 35) "
         "INSERT INTO persons (name, created_at, updated_at) SELECT 'Человек ' || i, 1, 100 + i FROM n");
    const auto sized = [&](json::Value args) { return parse(answer("person_lookup", std::move(args))).size(); };
    // Without a limit eight are given. A limit of 100 is cut to 30, and 0 is taken literally and
    // gives none.
    EXPECT_EQ(sized({{"q", ""}}), 8u);
    EXPECT_EQ(sized({{"q", "a"}, {"limit", 100}}), 30u);
    EXPECT_EQ(sized({{"q", "Человек"}, {"limit", 0}}), 0u);
    // Without a query word: the most recently changed persons, never the user.
    auto recent = parse(answer("person_lookup", {{"q", "я"}, {"limit", 2}}));
    EXPECT_EQ(names(recent.dump()), (std::vector<std::string>{"Человек 35", "Человек 34"}));

    // Both persons match both words, but "Лес" is a whole word in one name and only the beginning
    // of "Лесник" in the other. The whole word wins, although that person was changed earlier.
    person("Синий Лесник", {"l@x.ru"}, 1);
    person("Лес Синий", {"s@x.ru"}, 0);
    auto found = parse(answer("person_lookup", {{"q", "Синий Лес"}}));
    EXPECT_EQ(names(found.dump()), (std::vector<std::string>{"Лес Синий", "Синий Лесник"}));
    // The look-up answers true here although this person has no membership row, so the field does
    // not mean the same as in the people list.
    EXPECT_EQ(found[0]["inDossier"], true);
    EXPECT_EQ(found[0]["scope"], "");

    // A first name only the address book knows: a card is made once.
    exec("INSERT INTO book (account_id, email, name) VALUES ('a', 'Irina@Ext.ru', 'Ирина Котова')");
    const auto before = number("SELECT COUNT(*) FROM persons");
    // The first call makes the card from the address book, with the address in lower case; the
    // second must find that card instead of making another.
    for (int call = 0; call < 2; ++call) {
        auto irina = parse(answer("person_lookup", {{"q", "ирина"}}));
        ASSERT_EQ(irina.size(), 1u) << irina.dump();
        EXPECT_EQ(irina[0]["name"], "Ирина Котова");
        EXPECT_EQ(irina[0]["emails"], json::Value({"irina@ext.ru"}));
        EXPECT_EQ(irina[0]["inDossier"], true);
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), before + 1);
}

TEST_F(PersonCommands, AddressesForNamesCountersAndSuggestions) {
    EXPECT_EQ(answer("dossier_counts"), R"({"dir":0,"book":0,"bookIn":0})");
    people();
    // A typed address is returned as it is, without the blanks and angle brackets and with its
    // capitals kept. It is not replaced by the stored spelling.
    EXPECT_EQ(answer("email_for_name", {{"name", " <Boss@Client.ru> "}}), R"("Boss@Client.ru")");
    EXPECT_EQ(answer("email_for_name", {{"name", "Клиент Главный"}}), R"("boss@client.ru")");
    // An unknown name gives an empty string and not an error, so callers have to check for it.
    EXPECT_EQ(answer("email_for_name", {{"name", "Никто Никакой"}}), R"("")");
    // Two people in the directory and one in the address book.
    EXPECT_EQ(answer("dossier_counts", {{"accounts", {"a"}}}), R"({"dir":2,"book":1,"bookIn":0})");

    // The last letter is dated with the current time, because the command works by the real clock
    // and a fixed date would age.
    exec("INSERT INTO contacts (email, name, received, sent, last_at) VALUES ('petr@ext.ru', 'Пётр Иванов', 1, 4, " +
         std::to_string(std::time(nullptr)) + ")");
    std::vector<std::string> suggested;
    for (const auto& e : parse(answer("persons_suggested"))) suggested.push_back(e["name"].get<std::string>());
    // Other contacts may be suggested as well, so the test looks for one name that must be there
    // and one, already in the dossier, that must not.
    EXPECT_NE(std::ranges::find(suggested, "Пётр Иванов"), suggested.end());
    EXPECT_EQ(std::ranges::find(suggested, "Клиент Главный"), suggested.end());
}

TEST_F(PersonCommands, ArgumentsTheCommandsRefuse) {
    const auto id = person("Кто-то", {"a@b.ru"});
    // Wrong types are refused, while numbers merely out of bounds may be clamped: -5 hours are
    // stored as 0, but 1e20 does not fit a 64-bit integer and 2.5 is not whole. A negative limit
    // is refused, not raised to 0. A null query is refused like a missing one.
    struct Case {
        const char* command;
        json::Value args;
        const char* key;
    } cases[] = {
        {"person_rule_get", json::Value::object(), "id"},
        {"person_rule_get", {{"id", "1"}}, "id"},
        {"person_rule_set", {{"rule", rule(true, 2, {"tg"})}}, "id"},
        {"person_rule_set", {{"id", id}, {"rule", {{"notifyNew", true}, {"replyHours", 2}}}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 2.5, {"tg"})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 1e20, {"tg"})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule_of(1)}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", rule(true, 2, {"tg", 5})}}, "rule"},
        {"person_rule_set", {{"id", id}, {"rule", "vip"}}, "rule"},
        {"email_for_name", json::Value::object(), "name"},
        {"email_for_name", {{"name", 5}}, "name"},
        {"dossier_counts", {{"accounts", "a"}}, "accounts"},
        {"persons_suggested", {{"accounts", {1}}}, "accounts"},
        {"persons_count", {{"accounts", "a"}}, "accounts"},
        {"persons", {{"category", ""}}, "q"},
        {"persons", {{"q", ""}}, "category"},
        {"persons", {{"q", nullptr}, {"category", ""}}, "q"},
        {"person_lookup", {{"limit", 3}}, "q"},
        {"person_lookup", {{"q", "и"}, {"limit", -1}}, "limit"},
        {"person_lookup", {{"q", "и"}, {"limit", 1.5}}, "limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto refused = answer(c.command, c.args);
        EXPECT_TRUE(refused.starts_with("error: invalid args `" + std::string(c.key) + "` for command `" +
                                        c.command + "`"))
            << refused;
    }
    // No refused rule left a row behind, and none was announced.
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_rules"), 0);
    EXPECT_EQ(events_named("vip-updated"), 0u);
}

}  // namespace
