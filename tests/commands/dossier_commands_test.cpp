// The dossier-membership and address-binding commands through the command
// table on a store with letters: who joins which mailbox's dossier, what a
// removal files in the trash and keeps on the card, hidden addresses, the
// chosen address, and uniting, merging, linking and unlinking with the event
// each sends (or does not).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/commands/person_bed.hpp"

using namespace vrk;

namespace {

using test::parse;

class DossierCommands : public test::PersonBed {
protected:
    // "account:at" of each membership of the person, in order.
    std::vector<std::string> members(std::int64_t id) {
        std::vector<std::string> out;
        store().lock()->scan("SELECT account_id || ':' || at FROM dossier_members WHERE person_id = ?1 ORDER BY 1",
                             {id}, [&](const store::Row& r) {
                                 out.push_back(r.text(0));
                                 return true;
                             });
        return out;
    }
    std::vector<std::string> emails_of(std::int64_t id) {
        const auto card = parse(answer("person_card", {{"id", id}}));
        return card["person"]["emails"].get<std::vector<std::string>>();
    }
    std::string id_text(std::int64_t id) { return std::to_string(id); }
};

TEST_F(DossierCommands, AddingPutsTheCardIntoTheMailboxesThatKnowIt) {
    // No mailbox at all: the membership is kept under the empty account id.
    auto solo = parse(answer("person_add", {{"email", "solo@x.ru"}}));
    EXPECT_EQ(members(solo["id"]), std::vector<std::string>{":" + std::to_string(number("SELECT MAX(at) FROM dossier_members"))});

    mailbox("a1", "inbox");
    mailbox("a3", "inbox");
    add({.account = "a2", .from_addr = "client@x.ru", .to = "a2@corp.ru"});
    exec("INSERT INTO person_hidden (email, at) VALUES ('client@x.ru', 1)");
    const auto persons_before = number("SELECT COUNT(*) FROM persons");

    auto added = parse(answer("person_add", {{"email", "  Client@X.ru "}}));
    const std::int64_t id = added["id"];
    EXPECT_EQ(added["emails"], json::Value({"client@x.ru"}));
    EXPECT_EQ(added["curated"], true);
    ASSERT_EQ(members(id).size(), 1u);
    EXPECT_TRUE(members(id)[0].starts_with("a2:"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_hidden"), 0);

    // Again, with mailboxes given: an existing membership keeps its time, a
    // single mailbox is taken without asking its letters, ids are not checked.
    exec("UPDATE dossier_members SET at = 5");
    for (const json::Value& accounts : {json::Value(nullptr), json::Value({"a2"}), json::Value({"zz"})}) {
        auto again = parse(answer("person_add", {{"email", "client@x.ru"}, {"accounts", accounts}}));
        EXPECT_EQ(again["id"], id);
        EXPECT_EQ(again["curated"], true);
    }
    EXPECT_EQ(members(id)[0], "a2:5");
    EXPECT_TRUE(members(id)[1].starts_with("zz:"));
    // Two mailboxes of which neither knows the person: both.
    auto fresh = parse(answer("person_add", {{"email", "fresh@x.ru"}, {"accounts", {"a1", "a3"}}}));
    EXPECT_EQ(members(fresh["id"]).size(), 2u);

    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), persons_before + 2);
    EXPECT_EQ(number("SELECT curated FROM persons WHERE id = " + id_text(id)), 0);  // only the answer says so
    EXPECT_TRUE(app.shell().events().empty());
}

TEST_F(DossierCommands, RemovalFilesTheMembershipsAndKeepsTheCard) {
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {{"Анна Лесная", "Анна Лесная"}, {"  ", "Карточка досье"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM trash");
        const auto events = app.shell().events().size();
        const auto id = person(c.name, {"anna@x.ru"});
        exec("UPDATE persons SET notes = 'звонить утром', fields = '{\"телефон\":\"1\"}' WHERE id = " + id_text(id));
        exec("INSERT INTO dossier_members (person_id, account_id, at) VALUES (" + id_text(id) + ", 'a1', 3), (" +
             id_text(id) + ", 'a2', 4), (" + id_text(id) + ", 'a3', 5)");

        // Mailboxes where the person is no member: nothing filed, nothing gone.
        EXPECT_EQ(answer("person_remove_from_dossier", {{"id", id}, {"accounts", {"zz"}}}), "null");
        EXPECT_EQ(number("SELECT COUNT(*) FROM trash"), 0);

        EXPECT_EQ(answer("person_remove_from_dossier", {{"id", id}, {"accounts", {"a1", "a3"}}}), "null");
        EXPECT_EQ(members(id), std::vector<std::string>{"a2:4"});
        EXPECT_EQ(answer("person_remove_from_dossier", {{"id", id}}), "null");
        EXPECT_EQ(members(id), std::vector<std::string>{});
        EXPECT_EQ(app.shell().events().size(), events);

        auto items = parse(answer("trash_list"));
        ASSERT_EQ(items.size(), 2u);
        for (const auto& item : items) {
            EXPECT_EQ(item["kind"], "dossier");
            EXPECT_EQ(item["title"], c.title);
            EXPECT_EQ(item["detail"], "убрана из досье");
            EXPECT_EQ(item["accountId"], "");
        }
        auto card = parse(answer("person_card", {{"id", id}}))["person"];
        EXPECT_EQ(card["notes"], "звонить утром");
        EXPECT_EQ(card["fields"], parse(R"({"телефон":"1"})"));
        EXPECT_EQ(card["emails"], json::Value({"anna@x.ru"}));
        EXPECT_EQ(card["curated"], false);

        // Restoring the first removal brings back both of its memberships.
        const std::int64_t first = items[0]["id"] < items[1]["id"] ? items[0]["id"] : items[1]["id"];
        ASSERT_FALSE(answer("trash_restore", {{"id", first}}).starts_with("error"));
        EXPECT_EQ(members(id), (std::vector<std::string>{"a1:3", "a3:5"}));
        exec("DELETE FROM persons; DELETE FROM dossier_members");
    }

    // A removal that fails half-way files nothing and keeps every membership.
    exec("DELETE FROM trash");
    const auto id = person("Пётр", {"p@x.ru"});
    exec("INSERT INTO dossier_members (person_id, account_id, at) VALUES (" + id_text(id) + ", 'a1', 1), (" +
         id_text(id) + ", 'a2', 2);"
         "CREATE TRIGGER refuse BEFORE DELETE ON dossier_members WHEN old.account_id = 'a2' "
         "BEGIN SELECT RAISE(ABORT, 'занято'); END");
    EXPECT_EQ(answer("person_remove_from_dossier", {{"id", id}, {"accounts", {"a1", "a2"}}}), "error: хранилище: занято");
    EXPECT_EQ(members(id), (std::vector<std::string>{"a1:1", "a2:2"}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM trash"), 0);
}

TEST_F(DossierCommands, HiddenAddressesAndTheChosenAddress) {
    for (int round = 0; round < 2; ++round) EXPECT_EQ(answer("person_hide", {{"email", " Spam@X.ru "}}), "null");
    EXPECT_EQ(text("SELECT group_concat(email) FROM person_hidden"), "spam@x.ru");
    // Adding the address to the dossier shows it again.
    answer("person_add", {{"email", "spam@x.ru"}});
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_hidden"), 0);

    mailbox("a1", "inbox");  // the user's address a1@corp.ru
    const auto boss = person("Босс", {"boss@x.ru", "boss@home.ru", "a1@corp.ru"});
    const auto primary = [&] { return text("SELECT primary_email FROM persons WHERE id = " + id_text(boss)); };
    struct Case {
        const char* email;
        const char* primary;
        const char* owner_primary;
    } cases[] = {
        {"other@x.ru", "", "<none>"},             // not the card's: nothing changes
        {" Boss@Home.RU ", "boss@home.ru", "<none>"},
        {"A1@corp.ru", "a1@corp.ru", "a1@corp.ru"},  // the user's own: remembered as his
        {" boss@x.ru", "boss@x.ru", "a1@corp.ru"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(answer("person_set_primary", {{"id", boss}, {"email", c.email}}), "null");
        EXPECT_EQ(primary(), c.primary);
        EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'owner_primary'"), c.owner_primary);
    }
    // No such card: nothing to change, and no complaint.
    EXPECT_EQ(answer("person_set_primary", {{"id", 9999}, {"email", "boss@x.ru"}}), "null");
    EXPECT_TRUE(app.shell().events().empty());
}

TEST_F(DossierCommands, UnitingGathersAddressesOnTheFirstKnownCard) {
    const auto events = [&] { return events_named("proposals-updated"); };
    const auto second = person("Второй", {"second@x.ru"});
    struct Case {
        json::Value emails;
        const char* answer;
    } nothing_to_do[] = {
        {json::Value::array(), "false"},
        {{"no-at-sign", "  "}, "false"},
        {{"free@x.ru", "other@x.ru"}, "false"},  // nobody has a card: none is made
        {{"SECOND@x.ru"}, "false"},              // all on one card already
    };
    const auto persons_before = number("SELECT COUNT(*) FROM persons");
    for (const auto& c : nothing_to_do) {
        SCOPED_TRACE(c.emails.dump());
        EXPECT_EQ(answer("person_unite", {{"emails", c.emails}}), c.answer);
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), persons_before);
    EXPECT_EQ(events(), 0u);

    EXPECT_EQ(answer("person_unite", {{"emails", {" First@X.ru ", "second@x.ru", "third@x.ru"}}}), "true");
    EXPECT_EQ(events(), 1u);
    EXPECT_EQ(emails_of(second), (std::vector<std::string>{"first@x.ru", "second@x.ru", "third@x.ru"}));

    // Addresses of two cards: the second card is merged into the first.
    const auto other = person("Другой", {"other@x.ru", "other@home.ru"});
    exec("UPDATE persons SET notes = 'заметка' WHERE id = " + id_text(other));
    EXPECT_EQ(answer("person_unite", {{"emails", {"third@x.ru", "other@x.ru"}}}), "true");
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons WHERE name = 'Другой'"), 0);
    EXPECT_EQ(emails_of(second).size(), 5u);
    EXPECT_EQ(text("SELECT notes FROM persons WHERE id = " + id_text(second)), "заметка");
}

TEST_F(DossierCommands, MergingMovesAddressesMembershipsNotesAndLetters) {
    const auto into = person("Анна Лесная", {"anna@x.ru"});
    const auto from = person("Анна Л.", {"anna@home.ru", "a.l@mail.ru"});
    exec("UPDATE persons SET notes = ' любит чай ', tags = 'клиент', org = '', role = 'Директор' WHERE id = " +
         id_text(into));
    exec("UPDATE persons SET notes = 'звонить после обеда', tags = 'vip', org = 'ООО Лес', role = 'Юрист', "
         "fields = '{\"x\":1}' WHERE id = " + id_text(from));
    exec("INSERT INTO dossier_members (person_id, account_id, at) VALUES (" + id_text(into) + ", 'a1', 1), (" +
         id_text(from) + ", 'a1', 2), (" + id_text(from) + ", 'a2', 3)");
    exec("INSERT INTO person_rules (person_id, notify_new, reply_hours, channels, updated_at) VALUES (" + id_text(from) +
         ", 1, 2, 'tg', 0)");
    const auto now = number("SELECT CAST(strftime('%s', 'now') AS INTEGER)");
    add({.from_addr = "anna@x.ru", .date = now - 300});
    add({.from_addr = "anna@home.ru", .date = now - 200});
    add({.role = "sent", .from_addr = "a1@corp.ru", .to = "A.L@mail.ru", .date = now - 100});

    EXPECT_EQ(answer("person_merge", {{"into", into}, {"from", into}}), "null");  // one card: nothing happens
    EXPECT_EQ(answer("person_merge", {{"into", into}, {"from", 9999}}), "null");  // no such card: nothing happens
    EXPECT_EQ(events_named("proposals-updated"), 2u);
    EXPECT_EQ(answer("person_merge", {{"into", into}, {"from", from}}), "null");
    EXPECT_EQ(events_named("proposals-updated"), 3u);

    auto card = parse(answer("person_card", {{"id", into}}));
    EXPECT_EQ(card["person"]["name"], "Анна Лесная");
    EXPECT_EQ(card["person"]["emails"], json::Value({"a.l@mail.ru", "anna@home.ru", "anna@x.ru"}));
    EXPECT_EQ(card["person"]["notes"], "любит чай\nзвонить после обеда");
    EXPECT_EQ(card["person"]["tags"], "клиент, vip");
    EXPECT_EQ(card["person"]["org"], "ООО Лес");   // empty: taken over
    EXPECT_EQ(card["person"]["role"], "Директор");  // its own stays
    EXPECT_EQ(card["person"]["fields"], json::Value::object());
    EXPECT_EQ(card["stats"]["received"], 2);
    EXPECT_EQ(card["stats"]["sent"], 1);
    EXPECT_EQ(card["recent"].size(), 3u);
    EXPECT_EQ(members(into), (std::vector<std::string>{"a1:1", "a2:3"}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons WHERE name = 'Анна Л.'"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_rules"), 0);  // went with its card
}

TEST_F(DossierCommands, LinkingAndUnlinkingAddresses) {
    const auto anna = person("Анна", {"anna@x.ru"});
    const auto other = person("Другая", {"other@x.ru", "other@home.ru"});
    const auto events = [&] { return events_named("proposals-updated"); };

    // A free address, written with capitals: bound lower-cased, the card shaped by hand.
    EXPECT_EQ(answer("person_link", {{"id", anna}, {"email", "Anna@Home.RU"}}), "null");
    EXPECT_EQ(emails_of(anna), (std::vector<std::string>{"anna@home.ru", "anna@x.ru"}));
    EXPECT_EQ(number("SELECT curated FROM persons WHERE id = " + id_text(anna)), 1);
    // Another card's address brings that whole card along.
    EXPECT_EQ(answer("person_link", {{"id", anna}, {"email", "other@x.ru"}}), "null");
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons WHERE name = 'Другая'"), 0);
    EXPECT_EQ(emails_of(anna).size(), 4u);
    EXPECT_EQ(events(), 2u);
    // No such card for a free address: the store refuses, and nothing is told.
    EXPECT_EQ(answer("person_link", {{"id", 9999}, {"email", "free@x.ru"}}),
              "error: хранилище: FOREIGN KEY constraint failed");
    EXPECT_EQ(events(), 2u);

    // Unlinking the chosen address: the card keeps it as chosen, the address
    // gets a card of its own when it is next asked for.
    exec("UPDATE persons SET primary_email = 'other@home.ru' WHERE id = " + id_text(anna));
    EXPECT_EQ(answer("person_unlink", {{"email", "Other@Home.ru"}}), "null");
    EXPECT_EQ(text("SELECT primary_email FROM persons WHERE id = " + id_text(anna)), "other@home.ru");
    EXPECT_EQ(emails_of(anna), (std::vector<std::string>{"anna@home.ru", "anna@x.ru", "other@x.ru"}));
    auto own = parse(answer("person_card", {{"email", "other@home.ru"}}))["person"];
    EXPECT_NE(own["id"], anna);
    EXPECT_EQ(own["emails"], json::Value({"other@home.ru"}));
    // Blanks are part of the address: nothing matches, nothing changes, still told.
    EXPECT_EQ(answer("person_unlink", {{"email", " anna@x.ru"}}), "null");
    EXPECT_EQ(emails_of(anna).size(), 3u);
    EXPECT_EQ(events(), 4u);
    // The last address goes, the card stays.
    for (const auto& e : emails_of(anna)) answer("person_unlink", {{"email", e}});
    EXPECT_EQ(emails_of(anna), std::vector<std::string>{});
}

TEST_F(DossierCommands, ArgumentsTheCommandsRefuse) {
    const auto id = person("Кто-то", {"a@b.ru"});
    struct Case {
        const char* command;
        json::Value args;
        const char* key;
    } cases[] = {
        {"person_add", json::Value::object(), "email"},
        {"person_add", {{"email", 5}}, "email"},
        {"person_add", {{"email", "a@b.ru"}, {"accounts", "a1"}}, "accounts"},
        {"person_remove_from_dossier", {{"id", "1"}}, "id"},
        {"person_remove_from_dossier", {{"id", 1.5}}, "id"},
        {"person_remove_from_dossier", {{"id", id}, {"accounts", {1}}}, "accounts"},
        {"person_hide", json::Value::object(), "email"},
        {"person_set_primary", {{"email", "a@b.ru"}}, "id"},
        {"person_set_primary", {{"id", id}, {"email", nullptr}}, "email"},
        {"person_unite", json::Value::object(), "emails"},
        {"person_unite", {{"emails", "a@b.ru"}}, "emails"},
        {"person_merge", {{"into", id}}, "from"},
        {"person_merge", {{"into", "1"}, {"from", id}}, "into"},
        {"person_link", {{"id", id}}, "email"},
        {"person_link", {{"id", 2.0}, {"email", "a@b.ru"}}, "id"},
        {"person_unlink", {{"email", {"a@b.ru"}}}, "email"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto refused = answer(c.command, c.args);
        EXPECT_TRUE(refused.starts_with("error: invalid args `" + std::string(c.key) + "` for command `" + c.command + "`"))
            << refused;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM dossier_members"), 0);
    EXPECT_TRUE(app.shell().events().empty());
}

}  // namespace
