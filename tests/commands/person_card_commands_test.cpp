// The person card's commands through the command table on a store with
// letters: which card is shown and when one is made, what the card gathers
// (figures, hints, recent letters, tasks, directory entry), the dossier flag
// for the chosen mailboxes and the user's own card, and saving an edited card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/commands/person_bed.hpp"

using namespace vrk;

namespace {

using test::parse;

// Adds shorthands for reading cards and building the JSON of an edited one. The tests fill the
// store with SQL or mail rows, call the commands by name, and then check both the answer and the
// rows left behind.
class PersonCardCommands : public test::PersonBed {
protected:
    // For successful answers only: an "error: " text is not JSON and would fail the test inside
    // parse. Refusals are checked through answer instead.
    json::Value card(json::Value args) { return parse(answer("person_card", std::move(args))); }
    // Takes the time from the database, in whole Unix seconds, so that it can be compared with
    // stored times.
    std::int64_t now() { return number("SELECT CAST(strftime('%s', 'now') AS INTEGER)"); }
    std::string id_text(std::int64_t id) { return std::to_string(id); }
    // A stored card in the JSON form person_save takes.
    json::Value edited(std::int64_t id) {
        // The values are chosen to show what saving does with them. Blanks surround most texts,
        // the chosen address has capitals, and the address list, the time 1 and the false flag all
        // differ from what must be stored.
        return {{"id", id},          {"name", " Анна Лесная "}, {"category", " клиент "}, {"org", " ООО Лес "},
                {"role", " Юрист"},  {"notes", "  звонить\nутром "}, {"tags", " vip "},  {"fields", {{"сайт", "les.ru"}}},
                {"emails", {"x@y.ru"}}, {"updatedAt", 1}, {"primaryEmail", " Anna@X.RU "}, {"curated", false}};
    }
};

TEST_F(PersonCardCommands, WhichCardIsShown) {
    const auto anna = person("Анна", {"anna@x.ru"});
    const auto persons_before = number("SELECT COUNT(*) FROM persons");
    // An address without a card gets one, once.
    const auto made = card({{"email", "New@X.ru"}})["person"];
    EXPECT_EQ(made["emails"], json::Value({"new@x.ru"}));
    EXPECT_EQ(made["name"], "new");
    // An id of zero or below counts as no id, and the address decides. Addresses are compared
    // without regard to letter case.
    struct Case {
        json::Value args;
        std::int64_t id;
    } shown[] = {
        {{{"email", "new@x.ru"}}, made["id"]},
        {{{"id", 0}, {"email", "new@x.ru"}}, made["id"]},
        {{{"id", -3}, {"email", "NEW@x.ru"}}, made["id"]},
        {{{"id", anna}, {"email", "new@x.ru"}}, anna},  // the id wins
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(card(c.args)["person"]["id"], c.id);
    }
    // Five calls with the new address, counting the first, made a single card between them.
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), persons_before + 1);

    // A positive id that nobody has is final: 9999 is refused even with Anna's address beside it.
    // A blank address counts as none, so no card is made for it.
    for (const json::Value& args : {json::Value::object(), json::Value{{"id", 0}}, json::Value{{"id", 9999}},
                                    json::Value{{"id", 9999}, {"email", "anna@x.ru"}}, json::Value{{"email", " "}}}) {
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(answer("person_card", args), "error: не найдено: досье");
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), persons_before + 1);
}

TEST_F(PersonCardCommands, TheCardGathersLettersTasksHintsAndTheDirectory) {
    const auto anna = person("Анна Лесная", {"anna@x.ru", "anna.l@x.ru"});
    // Forty days back keeps every letter below in the past, even the latest one at t + 100,000, a
    // little over a day later.
    const auto t = now() - 40 * 86'400;
    // Fourteen conversations from her first address in a1, a thousand seconds
    // apart; six older ones from her second; the user's letter to both at
    // t + 50 and his answer at t + 3600; a letter to her from a2's sent folder.
    for (int i = 0; i < 14; ++i)
        add({.account = "a1", .from_addr = "anna@x.ru", .date = t + i * 1000, .thread_key = "t" + std::to_string(i)});
    // These are one second apart and more than a day older than her other letters. The newest of
    // them, at t - 100,000, is the last row expected among the recent letters.
    for (int i = 0; i < 6; ++i)
        add({.account = "a1", .from_addr = "anna.l@x.ru", .date = t - 100'000 - i, .thread_key = "l" + std::to_string(i)});
    // One letter to two of her addresses: it must be counted once in the figures and listed once
    // among the recent letters.
    const auto both = add({.account = "a1", .role = "sent", .from_addr = "a1@corp.ru", .to = "anna@x.ru, anna.l@x.ru",
                           .date = t + 50, .thread_key = "both"});
    add({.account = "a1", .role = "sent", .from_addr = "a1@corp.ru", .to = "anna@x.ru", .date = t + 3600,
         .thread_key = "t0"});
    const auto outside = add({.account = "a2", .role = "sent", .from_addr = "a2@corp.ru", .to = "anna@x.ru",
                              .date = t + 100'000, .thread_key = "other"});
    // Each table holds rows that belong to her and rows that must be left out: a finished task, a
    // task and a proposal of other people, and a contact with her name but no letters either way.
    // One task carries her address in capitals, another only her first name among other words.
    exec("INSERT INTO tasks (kind, title, who, who_email, status, created_at) VALUES "
         "('todo', 'по адресу', '', 'ANNA@x.ru', 'open', 1), ('todo', 'по имени', 'анна и пётр', '', 'open', 1), "
         "('todo', 'сделано', 'Анна', '', 'done', 1), ('todo', 'чужое', 'Пётр', 'p@x.ru', 'open', 1);"
         "INSERT INTO proposals (fingerprint, account_id, kind, quote, title, start, who, created_at) VALUES "
         "('f1', 'a1', 'request', '', 'п', 0, 'анна', 1), ('f2', 'a1', 'request', '', 'п', 0, 'Иван', 1);"
         "INSERT INTO contacts (email, name, received, sent, last_at) VALUES "
         "('anna@home.ru', 'анна лесная', 1, 0, 1), ('quiet@x.ru', 'анна лесная', 0, 0, 1), "
         "('a.lesnaya@mail.ru', 'А. Л.', 0, 2, 1);"
         "INSERT INTO directory (email, account_id, kind, name, title, dept, phone, primary_email, updated_at, groups, "
         "extra) VALUES ('anna@x.ru', 'a1', 'person', 'Анна Лесная', 'Юрист', 'Право', '+7 1', 'anna@x.ru', 0, "
         "'[\"Юристы\"]', '{\"b\":\"2\",\"a\":\"1\"}')");
    // The same two words in another order plus a third, so the name still matches hers. Three
    // addresses, inserted out of order, show which one the hint names.
    const auto other = person("Лесная Анна Петровна", {"al@b.ru", "al@a.ru", "al@c.ru"});
    person("Анна Иванова", {"ai@x.ru"});  // one shared word: no hint

    // The chosen mailbox limits the figures. The recent letters are taken from both mailboxes all
    // the same.
    auto shown = card({{"id", anna}, {"accounts", {"a1"}}});
    const auto& stats = shown["stats"];
    // Fourteen letters from the first address and six from the second.
    EXPECT_EQ(stats["received"], 20);
    EXPECT_EQ(stats["sent"], 2);  // the letter from a2 is outside the chosen mailboxes
    // The last of the fourteen, i = 13, is at t + 13 * 1000.
    EXPECT_EQ(stats["lastFrom"], t + 13'000);
    // The letter sent from a2 is later, at t + 100,000, but lies outside the chosen mailbox.
    EXPECT_EQ(stats["lastTo"], t + 3600);
    // Only the letter just before a change of side pairs: 50 and 600 for the
    // user, 950 and 400 for her.
    EXPECT_EQ(stats["myReplySecs"], 325);
    // She writes at t, he at t + 50, she at t + 1000, 2000 and 3000, he at t + 3600, she at t +
    // 4000. His waits are 50 and 3600 - 3000 = 600, midway 325; hers are 1000 - 50 = 950 and 4000
    // - 3600 = 400, midway 675.
    EXPECT_EQ(stats["theirReplySecs"], 675);
    EXPECT_EQ(stats["months"].size(), 12u);
    // One task is found by address and one by name; the finished one is not counted.
    EXPECT_EQ(stats["openTasks"], 2);
    EXPECT_EQ(stats["openProposals"], 1);

    EXPECT_EQ(shown["hints"], parse(R"([
        {"email":"anna@home.ru","name":"анна лесная","why":"то же имя с другого адреса","personId":null},
        {"email":"al@a.ru +2","name":"Лесная Анна Петровна","why":"отдельная карточка с тем же именем","personId":)" +
                                    id_text(other) + R"(},
        {"email":"a.lesnaya@mail.ru","name":"А. Л.","why":"фамилия в адресе","personId":null}])"));

    // The twelve newest of seventeen, the a2 letter among them though unscoped,
    // the letter to both addresses once.
    const auto& recent = shown["recent"];
    ASSERT_EQ(recent.size(), 12u);
    // The letter from a2 is the newest of all, at t + 100,000.
    EXPECT_EQ(recent[0]["id"], outside);
    // Ten rows come before this letter: the one from a2 and nine of hers, t + 13,000 down to t +
    // 5000. Her letters at t + 1000 to t + 4000 are newer than t + 50 yet absent, so the first
    // address gives no more than its ten newest.
    EXPECT_EQ(recent[10]["id"], both);
    EXPECT_EQ(recent[11]["date"], t - 100'000);
    for (std::size_t i = 1; i < recent.size(); ++i) EXPECT_GE(recent[i - 1]["date"], recent[i]["date"]);

    std::vector<std::string> tasks;
    for (const auto& task : shown["tasks"]) tasks.push_back(task["title"]);
    // The finished task and the one for another person are left out, and the address matched in
    // spite of its capitals.
    EXPECT_EQ(tasks, (std::vector<std::string>{"по адресу", "по имени"}));

    EXPECT_EQ(shown["directory"], parse(R"({"email":"anna@x.ru","kind":"person","name":"Анна Лесная","title":"Юрист",
        "dept":"Право","phone":"+7 1","primary":"anna@x.ru","account":"a1","groups":["Юристы"],"extra":{"a":"1","b":"2"}})"));
    // The keys come in the card's order.
    const auto raw = answer("person_card", {{"id", anna}});
    // The order of keys is checked on the answer's raw text, where it can be seen directly.
    EXPECT_TRUE(raw.starts_with(R"({"person":{"id":)")) << raw;
    std::size_t at = 0;
    // The position moves forward with each key, so every key has to begin after the one before it.
    for (const char* key : {R"("stats":{"months":[[)", R"("hints":[)", R"("recent":[)", R"("tasks":[)", R"("directory":{)"}) {
        EXPECT_GT(raw.find(key), at) << key;
        at = raw.find(key);
    }

    // The directory completed the stored card on the way; the next card shows it.
    EXPECT_EQ(shown["person"]["role"], "");
    EXPECT_EQ(card({{"id", anna}})["person"]["role"], "Юрист");
    // The directory's phone has no column of its own on the card; it lands among the free fields
    // under a Russian key.
    EXPECT_EQ(card({{"id", anna}})["person"]["fields"], parse(R"({"телефон":"+7 1"})"));
}

TEST_F(PersonCardCommands, CardsWithoutAddressesOrLetters) {
    const auto bare = person("Анна Лесная", {});
    exec("INSERT INTO tasks (kind, title, who, status, created_at) VALUES ('todo', 'звонок', 'Анна', 'open', 1)");
    auto shown = card({{"id", bare}});
    // Without an address there is nothing to count letters by, so the list of months is empty. A
    // card with an address and no letters gets twelve months of zeros, as the second half shows.
    EXPECT_EQ(shown["stats"], parse(R"({"months":[],"received":0,"sent":0,"lastFrom":0,"lastTo":0,"myReplySecs":0,
        "theirReplySecs":0,"meetings":0,"openTasks":0,"openProposals":0,"alerts":0})"));
    EXPECT_EQ(shown["recent"], json::Value::array());
    EXPECT_EQ(shown["tasks"].size(), 1u);  // found by the name alone
    EXPECT_EQ(shown["directory"], nullptr);

    // The helper joins the address into SQL text, so the doubled quote stores a single apostrophe.
    // The card's own queries then have to cope with an address that contains one.
    const auto quiet = person("Пётр", {"o''brien@x.ru"});
    auto months = card({{"id", quiet}})["stats"]["months"];
    ASSERT_EQ(months.size(), 12u);
    // Each entry is a month's start followed by two counts. The starts must rise from the oldest
    // month to the newest, and the first has nothing to be compared with.
    for (std::size_t i = 0; i < months.size(); ++i) {
        EXPECT_EQ(months[i][1], 0);
        EXPECT_EQ(months[i][2], 0);
        if (i) EXPECT_GT(months[i][0], months[i - 1][0]);
    }
    // The last month has already begun, so its start cannot lie in the future.
    EXPECT_LE(months[11][0], now());
}

TEST_F(PersonCardCommands, TheDossierFlagAndTheUsersOwnCard) {
    mailbox("a1", "inbox");
    mailbox("a2", "inbox");
    const auto client = person("Клиент", {"client@x.ru"});
    // The client is a dossier member through a2 only, and the colleague is known through a1's
    // directory only, so the flag can change with the chosen mailboxes.
    exec("INSERT INTO dossier_members (person_id, account_id, at) VALUES (" + id_text(client) + ", 'a2', 1);"
         "INSERT INTO directory (email, account_id, kind, name, primary_email, updated_at) VALUES "
         "('colleague@corp.ru', 'a1', 'person', 'Коллега', 'colleague@corp.ru', 0)");
    // Null accounts mean no choice, and membership through any mailbox counts. The client is
    // therefore flagged for null and for a2 but not for a1. The stranger gets a card without the
    // flag.
    struct Case {
        std::string email;
        json::Value accounts;
        bool curated;
    } cases[] = {
        {"client@x.ru", nullptr, true},         {"client@x.ru", {"a2"}, true},
        {"client@x.ru", {"a1"}, false},         {"stranger@x.ru", nullptr, false},
        {"colleague@corp.ru", {"a1"}, true},    {"a2@corp.ru", {"a1"}, true},  // the user's own card
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + " " + c.accounts.dump());
        EXPECT_EQ(card({{"email", c.email}, {"accounts", c.accounts}})["person"]["curated"], c.curated);
    }
    // Both of the user's addresses are on one card of his own.
    auto own = card({{"email", "a1@corp.ru"}})["person"];
    EXPECT_EQ(own["emails"], json::Value({"a1@corp.ru", "a2@corp.ru"}));
    EXPECT_EQ(text("SELECT category FROM persons WHERE id = " + id_text(own["id"])), "я");
    // The flag shown is worked out from membership for each answer. The stored column stays 0, so
    // showing a card does not mark it.
    EXPECT_EQ(number("SELECT curated FROM persons WHERE id = " + id_text(client)), 0);
}

TEST_F(PersonCardCommands, SavingStoresWhatTheUserWrote) {
    const auto anna = person("Анна", {"anna@x.ru", "anna@home.ru"});
    const auto at = now();
    // The answer is the card's id, here the same one that was sent.
    EXPECT_EQ(answer("person_save", {{"person", edited(anna)}}), id_text(anna));
    EXPECT_EQ(events_named("proposals-updated"), 1u);
    auto stored = card({{"id", anna}})["person"];
    EXPECT_EQ(stored["name"], "Анна Лесная");
    EXPECT_EQ(stored["category"], "клиент");
    EXPECT_EQ(stored["org"], "ООО Лес");
    EXPECT_EQ(stored["role"], "Юрист");
    // Notes keep their leading blanks, line break and trailing blank, while the other texts lose
    // the blanks around them.
    EXPECT_EQ(stored["notes"], "  звонить\nутром ");
    EXPECT_EQ(stored["tags"], "vip");
    EXPECT_EQ(stored["fields"], parse(R"({"сайт":"les.ru"})"));
    EXPECT_EQ(stored["emails"], json::Value({"anna@home.ru", "anna@x.ru"}));  // addresses are not written here
    // The chosen address was sent with blanks and capitals and is stored trimmed and in lower
    // case.
    EXPECT_EQ(stored["primaryEmail"], "anna@x.ru");
    // The time sent was 1; the save puts its own in place. The comparison allows for the clock
    // moving on between the two readings.
    EXPECT_GE(stored["updatedAt"].get<std::int64_t>(), at);
    // The edited card said false: saving by hand marks the card whatever the flag sent.
    EXPECT_EQ(number("SELECT curated FROM persons WHERE id = " + id_text(anna)), 1);

    // A new card: its own id, no chosen address, created when changed.
    auto fresh = edited(0);
    // Both keys may be missing, unlike the ones whose absence is refused in the last test.
    fresh.erase("primaryEmail");
    fresh.erase("curated");
    const auto id = parse(answer("person_save", {{"person", fresh}})).get<std::int64_t>();
    EXPECT_GT(id, anna);
    // The three conditions are joined in SQL, so 1 means that all of them hold. A failed read
    // would give -1 and not pass for a result.
    EXPECT_EQ(number("SELECT created_at = updated_at AND curated = 1 AND primary_email = '' FROM persons WHERE id = " +
                     id_text(id)),
              1);
    // The address list of the edited card is ignored for a new card too.
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_emails WHERE person_id = " + id_text(id)), 0);

    // No card has the id: answered all the same, nothing changes.
    const auto persons = number("SELECT COUNT(*) FROM persons");
    EXPECT_EQ(answer("person_save", {{"person", edited(9999)}}), "9999");
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), persons);
    // Three successful saves, three events: the existing card, the new one and the id nobody has,
    // although the last changed no row.
    EXPECT_EQ(events_named("proposals-updated"), 3u);

    // A card that cannot be stored: the store's text, and no event.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON persons BEGIN SELECT RAISE(ABORT, 'только чтение'); END");
    EXPECT_EQ(answer("person_save", {{"person", edited(anna)}}), "error: хранилище: только чтение");
    EXPECT_EQ(events_named("proposals-updated"), 3u);
}

TEST_F(PersonCardCommands, ArgumentsTheCommandsRefuse) {
    const auto anna = person("Анна", {"anna@x.ru"});
    // The two builders start from a card that can be saved and spoil one key, so a refusal can be
    // laid to that key.
    const auto without = [&](const char* key) {
        auto p = edited(anna);
        p.erase(key);
        return p;
    };
    const auto with = [&](const char* key, json::Value v) {
        auto p = edited(anna);
        p[key] = std::move(v);
        return p;
    };
    // The key is the argument the error must name. A fault inside the card is reported under
    // "person" as a whole, not under the field that caused it.
    struct Case {
        const char* command;
        json::Value args;
        const char* key;
    } cases[] = {
        {"person_card", {{"id", "1"}}, "id"},
        {"person_card", {{"id", 1.5}}, "id"},
        {"person_card", {{"email", 5}}, "email"},
        {"person_card", {{"email", "a@b.ru"}, {"accounts", "a1"}}, "accounts"},
        {"person_save", json::Value::object(), "person"},
        {"person_save", {{"person", without("updatedAt")}}, "person"},
        {"person_save", {{"person", without("fields")}}, "person"},
        {"person_save", {{"person", without("emails")}}, "person"},
        {"person_save", {{"person", with("emails", "a@b.ru")}}, "person"},
        {"person_save", {{"person", with("id", "1")}}, "person"},
        {"person_save", {{"person", with("curated", "да")}}, "person"},
        {"person_save", {{"person", "Анна"}}, "person"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto refused = answer(c.command, c.args);
        // The rest of the message tells what was wrong and differs from case to case, so it is
        // left unchecked.
        EXPECT_TRUE(refused.starts_with("error: invalid args `" + std::string(c.key) + "` for command `" + c.command + "`"))
            << refused;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), 1);
    EXPECT_EQ(text("SELECT name FROM persons"), "Анна");
    EXPECT_EQ(events_named("proposals-updated"), 0u);
}

}  // namespace
