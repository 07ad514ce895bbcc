// The user's own card, the people page's list and the name look-up on a small
// store: which card survives as the user's, what the list offers for aliases and
// odd addresses, and how the look-up folds and weighs the query words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/persons/owner_card.hpp"
#include "core/persons/person_list.hpp"
#include "core/persons/person_lookup.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::persons {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

class PersonList : public test::PersonsStore {
protected:
    std::int64_t number(const std::string& sql) {
        auto v = store().lock()->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        return v.ok() ? *v : -1;
    }
    // A card with a chosen id and its addresses.
    void card(std::int64_t id, const std::string& name, const std::vector<std::string>& emails,
              const std::string& category = "", const std::string& org = "") {
        exec("INSERT INTO persons (id, name, category, org, created_at, updated_at) VALUES (" + std::to_string(id) +
             ", '" + name + "', '" + category + "', '" + org + "', 1, " + std::to_string(id) + ")");
        for (const auto& e : emails) {
            auto conn = store().lock();
            ASSERT_TRUE(conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)", {e, id}).ok());
        }
    }
    std::vector<PersonListEntry> listed(const std::string& q, std::size_t limit = 400) {
        auto list = persons_list(store(), q, "", limit, {}, kNow);
        EXPECT_TRUE(list.ok()) << list.error().text();
        return list.ok() ? *list : std::vector<PersonListEntry>{};
    }
    std::vector<std::string> looked_up(const std::string& q, std::size_t limit = 8) {
        auto found = person_lookup(store(), q, limit, kNow);
        EXPECT_TRUE(found.ok()) << found.error().text();
        std::vector<std::string> names;
        if (found.ok())
            for (const auto& e : *found) names.push_back(e.name);
        return names;
    }
};

TEST_F(PersonList, TheOwnCardIsTheSmallestOfTheCardsHoldingTheUsersAddresses) {
    auto none = owner_person(store(), kNow);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons"), 0);

    account("a1", "me@corp.ru");
    account("a2", "me@home.ru");
    account("a3", "me@third.ru");
    card(12, "Домашний", {"me@home.ru"}, "сервис");
    card(7, "Рабочий", {"me@corp.ru"}, "", "Корп");
    card(3, "Чужой", {"other@corp.ru"});
    for (int call = 0; call < 2; ++call) {
        auto owner = owner_person(store(), kNow);
        ASSERT_TRUE(owner.ok()) << owner.error().text();
        EXPECT_EQ(*owner, 7);
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM persons WHERE id = 12"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM person_emails WHERE person_id = 7"), 3);
    EXPECT_EQ(number("SELECT category = 'я' AND org = 'Корп' FROM persons WHERE id = 7"), 1);

    // A category the user chose stays.
    exec("UPDATE persons SET category = 'руководство' WHERE id = 7");
    ASSERT_TRUE(owner_person(store(), kNow).ok());
    EXPECT_EQ(number("SELECT category = 'руководство' FROM persons WHERE id = 7"), 1);
}

TEST_F(PersonList, AliasesOddAddressesAndTheLimit) {
    account("a1", "me@corp.ru");
    directory("kolya@corp.ru", "person", "Николай Петров", "kolya@corp.ru");
    directory("nick@corp.ru", "person", "Николай Петров", "kolya@corp.ru");
    directory("olga@corp.ru", "person", "Ольга Смирнова", "olga@corp.ru");
    directory("o.smirnova@corp.ru", "person", "Ольга Смирнова", "olga@corp.ru");
    card(5, "Николай", {"kolya@corp.ru"});
    card(6, "Брайен", {"o'brien@x.ru"});
    contact("o'brien@x.ru", "Брайен", 4, 1, 10);
    contact("nick@corp.ru", "Ник", 2, 0, 30);       // an alias of a listed card
    contact("o.smirnova@corp.ru", "Оля", 1, 0, 20);  // two aliases of one colleague: the later wins
    contact("olga@corp.ru", "Ольга", 1, 0, 10);

    const auto list = listed("");
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name + " " + e.emails.front());
    EXPECT_EQ(names, (std::vector<std::string>{"me me@corp.ru", "Ольга Смирнова olga@corp.ru",
                                               "Николай kolya@corp.ru"}));
    // The apostrophe is no end of the address in the figures' statement.
    const auto brien = listed("brien");
    ASSERT_EQ(brien.size(), 1u);
    EXPECT_EQ(brien[0].received, 4);
    EXPECT_EQ(brien[0].last_at, 10);
    EXPECT_TRUE(listed("", 0).empty());
}

TEST_F(PersonList, LookupFoldsAndWeighsTheQueryWords) {
    account("a1", "me@corp.ru");
    card(1, "Ёлкин Пётр", {"petr@forest.ru"});
    card(2, "Иван", {"ivan@Wood.RU"}, "", "Лесхоз Север");
    card(3, "Сергей", {"serg@x.ru"});
    exec("INSERT INTO contacts (email, name) VALUES ('elk@out.ru', 'Елкин Андрей')");
    struct Case {
        const char* q;
        std::vector<std::string> names;
    } cases[] = {
        {"елкин петр", {"Ёлкин Пётр"}},              // the contact matches only one of the words
        {"ёлкин", {"Ёлкин Пётр", "Елкин Андрей"}},  // now the contact's card is made, under its name
        {"ЕЛКИН", {"Елкин Андрей", "Ёлкин Пётр"}},  // found as stored, the newer card first
        {"wood.ru", {"Иван"}},                        // a word with "." stays whole, any letter case
        {"лесхоз север", {"Иван"}},                   // found by its organisation only
        {"me", {}},                                   // never the user's own card
        {"и", {"Елкин Андрей", "Сергей", "Иван", "Ёлкин Пётр"}},  // no word: the latest changed cards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(looked_up(c.q), c.names);
    }
}

}  // namespace
}  // namespace vrk::persons
