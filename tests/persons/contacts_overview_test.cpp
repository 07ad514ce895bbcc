// The contacts overview: which correspondents a text finds and in which order,
// how directory entries and person cards complete and merge them, and what the
// mailbox domains change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/address_domains.hpp"
#include "core/persons/contacts_overview.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::persons {
namespace {

// One entry in a line: address, name, class, counts, role line.
std::string shown(const ContactOverview& c) {
    return c.email + " | " + c.name + " | " + c.address_class + " | " + std::to_string(c.received) + "/" +
           std::to_string(c.sent) + "/" + std::to_string(c.copied) + " | " + c.title;
}

class ContactsOverview : public test::PersonsStore {
protected:
    std::vector<std::string> found(const std::string& search, std::size_t limit,
                                   const std::vector<std::string>& domains = {}) {
        auto index = org_domain_index(store(), {});
        EXPECT_TRUE(index.ok()) << index.error().text();
        auto entries = contacts_overview(store(), search, limit, index.ok() ? *index : OrgIndex{}, domains);
        EXPECT_TRUE(entries.ok()) << entries.error().text();
        std::vector<std::string> lines;
        if (entries.ok())
            for (const auto& e : *entries) lines.push_back(shown(e));
        return lines;
    }
    void copied(const std::string& email, std::int64_t count) {
        exec("UPDATE contacts SET copied = " + std::to_string(count) + " WHERE email = '" + email + "'");
    }
};

TEST_F(ContactsOverview, TextTiersActivityAndClassesDecideTheOrder) {
    account("a1", "me@corp.ru");
    contact("kuzmin@client.ru", "Сергей Кузьмин", 0, 0, 0);
    contact("olga@client.ru", "Ольга", 0, 3, 0, "", "Кузница ООО");  // the text only inside the organisation
    contact("noreply@shop.ru", "Рассылка", 300, 0, 0, "", "Кулинар");  // a robot, however busy
    contact("ivan@corp.ru", "Иван", 0, 1, 0);                          // a colleague
    contact("petr@client.ru", "Пётр", 0, 1, 0);
    contact("copy@client.ru", "Копия", 0, 0, 0);
    copied("copy@client.ru", 7);
    contact("old@client.ru", "Давний", 0, 0, 2'592'000 * 3);

    // A word of the name beginning with the text outranks the organisation
    // containing it, however many letters went there; the robot sinks.
    EXPECT_EQ(found(" КУ ", 10), (std::vector<std::string>{
                                      "kuzmin@client.ru | Сергей Кузьмин | external | 0/0/0 | ",
                                      "olga@client.ru | Ольга | external | 0/3/0 | Кузница ООО",
                                      "noreply@shop.ru | Рассылка | service | 300/0/0 | Кулинар",
                                  }));
    // A blank text finds everybody by activity: a sent letter 1,000, a
    // received one 10, a copy 1, a month of recency 1, a colleague 500 more.
    EXPECT_EQ(found("  ", 100), (std::vector<std::string>{
                                    "olga@client.ru | Ольга | external | 0/3/0 | Кузница ООО",
                                    "ivan@corp.ru | Иван | org | 0/1/0 | ",
                                    "petr@client.ru | Пётр | external | 0/1/0 | ",
                                    "copy@client.ru | Копия | external | 0/0/7 | ",
                                    "old@client.ru | Давний | external | 0/0/0 | ",
                                    "kuzmin@client.ru | Сергей Кузьмин | external | 0/0/0 | ",
                                    "noreply@shop.ru | Рассылка | service | 300/0/0 | Кулинар",
                                }));
    EXPECT_EQ(found("", 2).size(), 2u);
    EXPECT_TRUE(found("", 0).empty());
    EXPECT_TRUE(found("никто", 10).empty());
}

TEST_F(ContactsOverview, DirectoryAndPersonCardsCompleteAndMergeEntries) {
    account("a1", "me@corp.ru");
    directory("irina@corp.ru", "person", "Ирина Смирнова", "irina@corp.ru");
    directory("i.smirnova@corp.ru", "person", "Ирина Смирнова", "irina@corp.ru");  // her alias
    directory("quiet@corp.ru", "person", "Тихон Молчанов", "quiet@corp.ru");        // never wrote
    exec("UPDATE directory SET title = 'Юрист', phone = '+7 900 000-00-00' WHERE email = 'irina@corp.ru'");
    contact("I.Smirnova@corp.ru", "ira", 2, 1, 0);

    // Two addresses of one card: the better one, shown with the card's main
    // address and name, and the card's role.
    exec("INSERT INTO persons (id, name, role, org, primary_email, created_at, updated_at) VALUES "
         "(1, 'Анна Петрова', 'Главный бухгалтер', 'ООО Клиент', 'anna@client.ru', 0, 0), "
         "(2, 'Борис', '', '', 'boris@gmail.com', 0, 0);"
         "INSERT INTO person_emails (email, person_id) VALUES ('anna@client.ru', 1), ('anna.home@gmail.com', 1), "
         "('boris@gmail.com', 2), ('boris@zcorp.ru', 2), ('boris@corp.ru', 2);");
    contact("anna.home@gmail.com", "анна", 0, 5, 0);
    contact("anna@client.ru", "Анна П.", 0, 1, 0);
    contact("boris@gmail.com", "Борис", 0, 2, 0);

    EXPECT_EQ(found("", 10), (std::vector<std::string>{
                                 "anna@client.ru | Анна Петрова | external | 0/5/0 | Главный бухгалтер, ООО Клиент",
                                 "boris@gmail.com | Борис | external | 0/2/0 | ",
                                 "irina@corp.ru | Ирина Смирнова | org | 2/1/0 | Юрист",
                                 "quiet@corp.ru | Тихон Молчанов | org | 0/0/0 | ",
                             }));
    // With domains a person shows the first of his addresses on them, and
    // entries on the domains come first in any letter case of the domain.
    EXPECT_EQ(found("", 3, {"CORP.RU", "zcorp.ru"}), (std::vector<std::string>{
                                              "boris@corp.ru | Борис | external | 0/2/0 | ",
                                              "irina@corp.ru | Ирина Смирнова | org | 2/1/0 | Юрист",
                                              "quiet@corp.ru | Тихон Молчанов | org | 0/0/0 | ",
                                          }));
    EXPECT_EQ(found("молч", 10), (std::vector<std::string>{"quiet@corp.ru | Тихон Молчанов | org | 0/0/0 | "}));
}

TEST_F(ContactsOverview, AnUnreadableTableIsTheStoresError) {
    exec("DROP TABLE contacts");
    auto entries = contacts_overview(store(), "", 5, OrgIndex{}, {});
    ASSERT_FALSE(entries.ok());
    EXPECT_TRUE(entries.error().text().starts_with("хранилище: ")) << entries.error().text();
}

TEST(AddressInDomains, TheTextAfterTheLastAtSignDecides) {
    const std::vector<std::string> domains = {"corp.ru"};
    EXPECT_TRUE(mail::address_in_domains("a@CORP.ru", domains));
    EXPECT_TRUE(mail::address_in_domains("\"x@gmail.com\"@corp.ru", domains));
    EXPECT_FALSE(mail::address_in_domains("a@corp.ru@gmail.com", domains));
    EXPECT_FALSE(mail::address_in_domains("corp.ru", domains));
    EXPECT_FALSE(mail::address_in_domains("a@corp.ru", {}));
}

}  // namespace
}  // namespace vrk::persons
