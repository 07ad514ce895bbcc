// Person cards made for an address, the dossier block of a prompt, dossier
// additions and counters, names turned into addresses and addresses united on
// one card, on a real store.
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/persons/address_binding.hpp"
#include "core/persons/address_by_name.hpp"
#include "core/persons/dossier.hpp"
#include "core/persons/dossier_prompt.hpp"
#include "core/persons/person_cards.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::test {
namespace {

// Checks how person cards are created, described, counted, found by name and merged, using rows
// put straight into the store. The fixture's helpers build cards and bind addresses to them, and
// the tests then call the persons functions and read the tables back. Most behaviour hangs on
// three tables: persons holds the card, person_emails ties addresses to it, and dossier_members
// records which mailbox has it in its dossier and since when. The fixed time makes the stored
// membership times predictable.
constexpr std::int64_t kNow = 1'800'000'000;

class Dossier : public PersonsStore {
protected:
    // The last argument is a raw list of SQL assignments for columns the insert leaves at their
    // defaults, so text in it needs its own quotes. The card starts without a bound address; bind
    // adds those.
    std::int64_t card(const std::string& name, const std::string& fields = "{}", const std::string& extra = "") {
        auto conn = store().lock();
        EXPECT_TRUE(conn->execute("INSERT INTO persons (name, fields, created_at, updated_at) VALUES (?1, ?2, 0, 0)",
                                  {name, fields})
                        .ok());
        // Read while the connection is still held, before another insert on it could change the
        // value.
        const std::int64_t id = conn->last_insert_rowid();
        if (!extra.empty()) {
            EXPECT_TRUE(conn->exec_batch("UPDATE persons SET " + extra + " WHERE id = " + std::to_string(id)).ok());
        }
        return id;
    }
    // The address is pasted into the SQL text, so it must not contain an apostrophe.
    void bind(const std::string& email, std::int64_t id) {
        exec("INSERT INTO person_emails (email, person_id) VALUES ('" + email + "', " + std::to_string(id) + ")");
    }
    // Gives "account:time" strings. Sorting is by that composed text, which puts an empty account
    // id first, as in ":1800000000".
    std::vector<std::string> members(std::int64_t id) {
        std::vector<std::string> out;
        store().lock()->scan("SELECT account_id || ':' || at FROM dossier_members WHERE person_id = ?1 ORDER BY 1", {id},
                             [&](const store::Row& r) {
                                 out.push_back(r.text(0));
                                 return true;
                             });
        return out;
    }
    std::int64_t count(const std::string& sql) {
        return *store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    }
    // A failed call is reported and yields an empty card, so the test goes on to its other
    // expectations instead of reading a missing value.
    persons::Person ensure(const std::string& email) {
        auto made = persons::ensure_person(store(), email, kNow);
        EXPECT_TRUE(made.ok()) << made.error().text();
        return made.ok() ? *made : persons::Person{};
    }
};

TEST_F(Dossier, NewCardsTakeWhatContactsAndTheDirectoryKnow) {
    contact("petrov@client.ru", "Пётр Петров", 3, 1, 10, "Subject: договор", "client.ru");
    exec("UPDATE contacts SET phone = ' +7 900 ' WHERE email = 'petrov@client.ru'");
    const auto petrov = ensure("Petrov@Client.ru");
    EXPECT_EQ(petrov.name, "Пётр Петров");
    EXPECT_EQ(petrov.role, "") << "a header line is no title";
    EXPECT_EQ(petrov.org, "") << "a bare domain is no organisation";
    // The phone keeps its surrounding spaces: it is copied from the contact as stored.
    EXPECT_EQ(petrov.fields, json::Value::parse(R"({"телефон":" +7 900 "})"));
    EXPECT_EQ(petrov.emails, std::vector<std::string>{"petrov@client.ru"});
    // Another spelling of the address finds the existing card instead of making a second one.
    EXPECT_EQ(ensure("PETROV@client.ru").id, petrov.id);

    const auto stranger = ensure("nobody@else.ru");
    // With neither a contact nor a directory entry, the part before the at sign serves as the
    // name.
    EXPECT_EQ(stranger.name, "nobody");
    EXPECT_EQ(stranger.fields, json::Value::object());

    // A colleague's alias lands on the card of the main address, made first.
    directory("anna@corp.ru", "person", "Анна Смирнова", "anna@corp.ru");
    directory("a.smirnova@corp.ru", "person", "Анна Смирнова", "anna@corp.ru");
    const auto alias = ensure("a.smirnova@corp.ru");
    EXPECT_EQ(alias.name, "Анна Смирнова");
    // Asking for the alias alone binds both addresses to one card.
    EXPECT_EQ(alias.emails, (std::vector<std::string>{"a.smirnova@corp.ru", "anna@corp.ru"}));

    // Alias entries pointing at each other end the chain instead of recursing.
    directory("x@corp.ru", "person", "Икс", "y@corp.ru");
    directory("y@corp.ru", "person", "Игрек", "x@corp.ru");
    EXPECT_FALSE(ensure("x@corp.ru").emails.empty());

    // Unparsable text in the column reads as an empty object, so one damaged card does not make
    // the lookup fail.
    exec("UPDATE persons SET fields = 'not json' WHERE id = " + std::to_string(stranger.id));
    EXPECT_EQ((*persons::person(store(), stranger.id))->fields, json::Value::object());
}

TEST_F(Dossier, PromptBlockDescribesCardsOnce) {
    // Values are trimmed and keys the block does not know, such as "лишнее", are left out. Any of
    // these texts brings its clause, even "нет" for the written-only key. The notes are trimmed as
    // well, and their line break becomes "; ".
    const auto ivan = card("Иван", R"({"обращение":" Иван Петрович ","форма":"вы","канал":"телефон",)"
                                   R"("только письменно":"нет","копия":"lena@x.ru","удобное время":"утро",)"
                                   R"("часовой пояс":"МСК","лишнее":"x"})",
                           "category = 'клиент', org = 'ООО Ромашка', notes = ' звонить редко\nне в пятницу '");
    // The form is compared exactly: "Ты" with a capital gives «вы», while Пётр's "ты" gives «ты».
    // The boolean true brings no written-only clause, and a blank channel brings none either.
    const auto olga = card("Ольга", R"({"форма":"Ты","только письменно":true,"канал":"  "})", "role = 'юрист'");
    const auto petr = card("Пётр", R"({"форма":"ты"})");
    // Fields that are an array and not an object count as no fields, leaving just the name on the
    // line.
    const auto bare = card("Без полей", "[]");
    bind("ivan@x.ru", ivan);
    bind("olga@x.ru", olga);
    bind("petr@x.ru", petr);
    bind("bare@x.ru", bare);

    // Ivan's address comes twice in different letter case and gives one line; the unknown address
    // gives none.
    auto block = persons::dossier_prompt_block(store(), {"IVAN@x.ru", "unknown@x.ru", "ivan@x.ru", "olga@x.ru",
                                                         "petr@x.ru", "bare@x.ru"});
    ASSERT_TRUE(block.ok()) << block.error().text();
    EXPECT_EQ(*block,
              "Участники переписки (из досье пользователя — учитывай при ответах и выводах):\n"
              "- Иван (клиент, ООО Ромашка): обращаться: «Иван Петрович»; на «вы», официально; предпочитает связь: "
              "телефон; решения только письменно — созвоны и устные договорённости не предлагать; в письмах ему "
              "ставить в копию: lena@x.ru; удобное время для встреч и звонков: утро; часовой пояс: МСК; звонить "
              "редко; не в пятницу\n"
              "- Ольга (юрист): на «вы», официально\n"
              "- Пётр: на «ты»\n"
              "- Без полей\n\n");

    // With no card to describe even the heading is omitted, so the result can be added to a prompt
    // unconditionally.
    EXPECT_EQ(*persons::dossier_prompt_block(store(), {}), "");
    EXPECT_EQ(*persons::dossier_prompt_block(store(), {"unknown@x.ru"}), "");
}

TEST_F(Dossier, AdditionChoosesTheMailboxesThatKnowThePerson) {
    // No mailbox at all: the empty account id.
    auto alone = persons::add_to_dossier(store(), "  Solo@X.ru ", {}, kNow);
    ASSERT_TRUE(alone.ok()) << alone.error().text();
    EXPECT_EQ(alone->emails, std::vector<std::string>{"solo@x.ru"});
    EXPECT_EQ(members(alone->id), std::vector<std::string>{":" + std::to_string(kNow)});

    account("a1", "me@corp.ru");
    account("a2", "me@home.ru");
    // This letter lies in a2 alone, which is why the membership below names a2 and not a1.
    add({.account = "a2", .from_addr = "client@x.ru", .to = "me@home.ru"});
    // Adding someone to the dossier also lifts an earlier hiding of that address.
    exec("INSERT INTO person_hidden (email, at) VALUES ('client@x.ru', 1)");
    auto client = persons::add_to_dossier(store(), "Client@x.ru", {}, kNow);
    ASSERT_TRUE(client.ok()) << client.error().text();
    EXPECT_EQ(members(client->id), std::vector<std::string>{"a2:" + std::to_string(kNow)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM person_hidden"), 0);

    // Known to neither: both. A second addition keeps the first time, and given
    // ids are stored as given, checked against no account.
    auto unknown = persons::add_to_dossier(store(), "new@x.ru", {}, kNow);
    ASSERT_TRUE(unknown.ok());
    ASSERT_TRUE(persons::add_to_dossier(store(), "new@x.ru", {"a1", "zz"}, kNow + 5).ok());
    // The second call adds zz with the later time, keeps a1 at its first time and does not remove
    // a2, although a2 was not among the given ids.
    EXPECT_EQ(members(unknown->id), (std::vector<std::string>{"a1:" + std::to_string(kNow), "a2:" + std::to_string(kNow),
                                                               "zz:" + std::to_string(kNow + 5)}));
}

TEST_F(Dossier, CountersOfTheDossierScreen) {
    EXPECT_EQ(*persons::dossier_overview(store(), {}), persons::DossierCounts{});

    account("a1", "me@corp.ru");
    account("a2", "Me@Home.ru");
    directory("boss@corp.ru", "person", "Начальник", "boss@corp.ru");
    directory("b.alias@corp.ru", "person", "Начальник", "boss@corp.ru");
    directory("desk@corp.ru", "service", "Приёмная", "desk@corp.ru");
    exec("INSERT INTO book (account_id, email) VALUES ('a1', 'me@home.ru'), ('a1', 'desk@corp.ru'), "
         "('a1', 'noreply@shop.ru'), ('a1', 'one@x.ru'), ('a1', 'two@x.ru'), ('a1', 'free@x.ru'), "
         "('a2', 'other@x.ru')");
    const auto both = card("Двое");
    bind("one@x.ru", both);
    bind("two@x.ru", both);
    const auto other = card("Другой");
    bind("other@x.ru", other);
    exec("INSERT INTO dossier_members (person_id, account_id) VALUES (" + std::to_string(both) + ", 'a1'), (" +
         std::to_string(other) + ", 'gone')");

    EXPECT_EQ(*persons::dossier_overview(store(), {"a1"}), (persons::DossierCounts{2, 1, 1}));
    EXPECT_EQ(*persons::dossier_overview(store(), {"a2"}), (persons::DossierCounts{1, 0, 0}))
        << "a home mailbox has no organisation; the other's dossier is elsewhere";
    // No chosen accounts means all stored ones: two correspondents of a1 plus one of a2 make 3.
    EXPECT_EQ(*persons::dossier_overview(store(), {}), (persons::DossierCounts{3, 1, 1}))
        << "a dossier row of a mailbox no longer stored does not count";

    std::string text = json::to_json_text(persons::DossierCounts{3, 1, 1});
    // The first member is written as "book"; the keys come out in alphabetical order, not in
    // member order.
    EXPECT_EQ(text, R"({"dir":1,"book":3,"bookIn":1})");
}

TEST_F(Dossier, NamesTurnIntoAddresses) {
    const auto smirnova = card("Анна Смирнова", "{}", "primary_email = 'anna@corp.ru'");
    bind("a.smirnova@corp.ru", smirnova);
    const auto orlov = card("Олег Орлов");
    bind("z@orlov.ru", orlov);
    bind("b@orlov.ru", orlov);
    card("Ирина Кузнецова");
    card("Пётр Кузнецов");
    card("Без Адреса");
    contact("irina@x.ru", "Ирина Кузнецова", 9, 1, 0);
    contact("kuz@x.ru", "Кузнецов", 1, 5, 0);
    contact("kuz2@x.ru", "Кузнецов", 7, 5, 0);
    contact("noaddr@x.ru", "Без Адреса", 0, 0, 0);

    // Input holding an at sign loses its spaces and angle brackets but keeps its letter case. Word
    // order and case do not matter when matching cards. A non-empty answer is not necessarily an
    // address: "Ян Ли" comes back merely trimmed, while an unknown longer name gives an empty
    // string.
    struct Case {
        const char* name;
        const char* address;
    } cases[] = {
        {"  <Boss@Corp.ru>> ", "Boss@Corp.ru"},
        {" Ян Ли ", "Ян Ли"},
        {"", ""},
        {"Смирнова Анна", "anna@corp.ru"},
        {"орлов", "b@orlov.ru"},
        {"Кузнецов", "kuz2@x.ru"},       // two cards share the stem: the contacts decide, then received
        {"Ирина Кузнецова", "irina@x.ru"},
        {"Без Адреса", "noaddr@x.ru"},   // the one card has no address
        {"ирина кузнецова", ""},         // two stems: only one card matches, without address; contacts are case-bound
        {"Никто Никакой", ""},
    };
    for (const auto& c : cases) {
        auto found = persons::resolve_person_email(store(), c.name);
        ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().text();
        EXPECT_EQ(*found, c.address) << c.name;
    }
}

TEST_F(Dossier, UnitingMovesAddressesAndWholeCards) {
    const auto first = card("Первый", "{}", "notes = 'раз', org = ''");
    const auto second = card("Второй", "{}", "notes = 'два', org = 'ООО Б', tags = 'vip'");
    bind("one@x.ru", first);
    bind("two@x.ru", second);
    exec("INSERT INTO dossier_members (person_id, account_id, at) VALUES (" + std::to_string(second) + ", 'a1', 7)");

    EXPECT_FALSE(*persons::unite_emails(store(), {"free@x.ru", "no-at-sign"}, kNow));
    EXPECT_EQ(count("SELECT COUNT(*) FROM persons"), 2);
    EXPECT_FALSE(*persons::unite_emails(store(), {"ONE@x.ru"}, kNow));

    auto united = persons::unite_emails(store(), {" One@X.ru ", "free@x.ru", "two@x.ru", "junk"}, kNow);
    ASSERT_TRUE(united.ok()) << united.error().text();
    EXPECT_TRUE(*united);
    auto merged = **persons::person(store(), first);
    EXPECT_EQ(merged.emails, (std::vector<std::string>{"free@x.ru", "one@x.ru", "two@x.ru"}));
    // Notes of both cards are joined by a line break, the surviving card's first. Its empty
    // organisation and tags are filled from the other card.
    EXPECT_EQ(merged.notes, "раз\nдва");
    EXPECT_EQ(merged.org, "ООО Б");
    EXPECT_EQ(merged.tags, "vip");
    EXPECT_TRUE(merged.curated);
    EXPECT_FALSE(*persons::person(store(), second));
    // The membership moves to the surviving card with its original time 7, not the time of the
    // merge.
    EXPECT_EQ(members(first), std::vector<std::string>{"a1:7"});

    // A merge that fails half-way leaves both cards as they were.
    const auto third = card("Третий");
    bind("three@x.ru", third);
    // Moving the sole address of the third card ends in deleting that card, and the trigger
    // refuses exactly this step. The address must then still be on the third card, so the move and
    // the deletion have to share one transaction.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON persons BEGIN SELECT RAISE(ABORT, 'нельзя'); END");
    EXPECT_FALSE(persons::assign_email(store(), first, "three@x.ru", kNow).ok());
    EXPECT_EQ((**persons::person(store(), third)).emails, std::vector<std::string>{"three@x.ru"});
}

}  // namespace
}  // namespace vrk::test
