// Hints that another address or card is the same person, on a store with
// contacts and cards, and the Latin spelling of surnames they rest on.
#include <gtest/gtest.h>

#include "core/persons/person_cards.hpp"
#include "core/persons/same_name_hints.hpp"
#include "core/text/transliteration.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::test {
namespace {

class SameNameHints : public PersonsStore {
protected:
    persons::Person card(const std::string& name, const std::vector<std::string>& emails) {
        auto conn = store().lock();
        EXPECT_TRUE(conn->execute("INSERT INTO persons (name, created_at, updated_at) VALUES (?1, 0, 0)", {name}).ok());
        persons::Person p;
        p.id = conn->last_insert_rowid();
        p.name = name;
        for (const auto& e : emails) {
            EXPECT_TRUE(conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)", {e, p.id}).ok());
            p.emails.push_back(e);
        }
        return p;
    }
    // "email|why|other card or -" of each hint.
    std::vector<std::string> hints(const persons::Person& p) {
        auto found = persons::same_name_candidates(store(), p);
        EXPECT_TRUE(found.ok()) << found.error().text();
        std::vector<std::string> out;
        for (const auto& h : *found)
            out.push_back(h.email + "|" + h.why + "|" + (h.person_id ? std::to_string(*h.person_id) : "-"));
        return out;
    }
};

TEST_F(SameNameHints, ContactsCardsAndSurnamesInAddresses) {
    const auto anna = card("  Анна Лесникова ", {"anna@x.ru"});
    contact("anna@home.ru", "анна лесникова", 1, 0, 0);
    contact("anna@x.ru", "анна лесникова", 5, 5, 0);       // her own address
    contact("quiet@x.ru", "анна лесникова", 0, 0, 0);      // never wrote or was written to
    contact("Анна@caps.ru", "Анна Лесникова", 1, 0, 0);    // SQL lower() leaves Cyrillic capitals
    contact("a.lesnikova@mail.ru", "А. Л.", 0, 1, 0);
    const auto bare = card("Лесника Анна", {});                    // stems "лесни" and "анна"
    card("Лесникова-Петрова А.", {"lp@x.ru"});                     // one shared stem only
    const auto third = card("Анна Лесникова", {"c@x.ru", "a@x.ru", "b@x.ru"});
    card("Анна Лесник", {});                                       // no address, like the first: skipped
    card("Анна Лесникова", {"anna@home.ru"});                      // its address is listed already
    EXPECT_EQ(hints(anna), (std::vector<std::string>{
                               "anna@home.ru|то же имя с другого адреса|-",
                               "|отдельная карточка с тем же именем|" + std::to_string(bare.id),
                               "a@x.ru +2|отдельная карточка с тем же именем|" + std::to_string(third.id),
                               "a.lesnikova@mail.ru|фамилия в адресе|-",
                           }));

    // Too short for any hint; one word: no other cards, contacts still.
    contact("yan@x.ru", "ян", 1, 0, 0);
    contact("lesnikova@y.ru", "лесникова", 1, 0, 0);
    EXPECT_EQ(hints(card("Ян", {"y@x.ru"})), std::vector<std::string>{});
    EXPECT_EQ(hints(card("Лесникова", {"l@x.ru"})),
              (std::vector<std::string>{"lesnikova@y.ru|то же имя с другого адреса|-",
                                        "a.lesnikova@mail.ru|фамилия в адресе|-"}));
    // A Latin surname is looked for as it is written.
    EXPECT_EQ(hints(card("Anna Lesnikova", {"al@x.ru"})),
              (std::vector<std::string>{"a.lesnikova@mail.ru|фамилия в адресе|-", "lesnikova@y.ru|фамилия в адресе|-"}));
}

TEST(Transliteration, RussianLettersInLatin) {
    const struct {
        const char* russian;
        const char* latin;
    } cases[] = {
        {"щукин", "schukin"},   {"ёлкин", "elkin"},   {"объёмов", "obemov"}, {"цхай", "tskhai"},
        {"юля", "yulya"},       {"жэня", "zhenya"},   {"Ёж", "Ёzh"},         {"Ann-ж1 ☺", "Ann-zh1 ☺"},
        {"\xD0", "\xD0"},  // a cut sequence passes through
    };
    for (const auto& c : cases) EXPECT_EQ(text::transliterate_ru(c.russian), c.latin) << c.russian;
}

}  // namespace
}  // namespace vrk::test
