// Completing a stored card from the directory and the contacts: which names
// replace a placeholder or a shorter form, and which fields are only filled
// when empty.
#include <gtest/gtest.h>

#include "core/persons/card_refresh.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::test {
namespace {

class CardRefresh : public PersonsStore {
protected:
    // Refreshes a card of that name, role and addresses; answers whether it
    // changed and the stored name, role and fields.
    std::string refreshed(const std::string& name, const std::vector<std::string>& emails, const std::string& role = "",
                          const std::string& fields = "{}") {
        std::int64_t id = 0;
        {
            auto conn = store().lock();
            EXPECT_TRUE(conn->execute("DELETE FROM person_emails").ok());  // each case has the addresses to itself
            EXPECT_TRUE(conn->execute("INSERT INTO persons (name, role, fields, created_at, updated_at) "
                                      "VALUES (?1, ?2, ?3, 0, 0)",
                                      {name, role, fields})
                            .ok());
            id = conn->last_insert_rowid();
            for (const auto& e : emails)
                EXPECT_TRUE(conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)", {e, id}).ok());
        }
        auto card = **persons::person(store(), id);
        auto changed = persons::refresh_person_from_contacts(store(), card);
        EXPECT_TRUE(changed.ok()) << changed.error().text();
        auto stored = **persons::person(store(), id);
        EXPECT_EQ(stored.name, card.name);
        return std::string(*changed ? "changed " : "same ") + stored.name + "|" + stored.role + "|" + stored.fields.dump();
    }
};

TEST_F(CardRefresh, NamesAndFieldsFromTheDirectoryAndContacts) {
    exec("INSERT INTO directory (email, account_id, kind, name, title, dept, phone, primary_email, updated_at) VALUES "
         "('ivan.p@corp.ru', 'a1', 'person', 'Петров Иван Сергеевич', 'Инженер', '', '+7 2', 'ivan.p@corp.ru', 0),"
         "('hyph@corp.ru', 'a1', 'person', 'Петрова-Водкина Анна', '', '', '', 'hyph@corp.ru', 0),"
         "('svc@corp.ru', 'a1', 'service', 'Служба', 'Робот', '', '', 'svc@corp.ru', 0)");
    contact("olga@x.ru", " Ольга Смирнова ", 1, 0, 0);
    contact("o.s@x.ru", "o.s", 1, 0, 0);
    const struct {
        const char* name;
        std::vector<std::string> emails;
        const char* role;
        const char* fields;
        const char* result;
    } cases[] = {
        {"ivan.p", {"ivan.p@corp.ru"}, "", "{}", R"(changed Петров Иван Сергеевич|Инженер|{"телефон":"+7 2"})"},
        {"Иван Петров", {"ivan.p@corp.ru"}, "Начальник", R"({"телефон":"1"})",
         R"(changed Петров Иван Сергеевич|Начальник|{"телефон":"1"})"},
        {"Анна Петрова", {"hyph@corp.ru"}, "", "{}", "same Анна Петрова||{}"},  // its surname is no word of the fuller form
        {"", {"o.s@x.ru", "olga@x.ru"}, "", "{}", "changed Ольга Смирнова||{}"},  // a name mirroring its address is passed over
        {"", {"svc@corp.ru"}, "", "{}", "same ||{}"},  // a service entry is no person's
        {"Ольга С.", {"olga@x.ru"}, "", "{}", "same Ольга С.||{}"},
        {"", {}, "", "{}", "same ||{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(refreshed(c.name, c.emails, c.role, c.fields), c.result) << c.name;
}

}  // namespace
}  // namespace vrk::test
