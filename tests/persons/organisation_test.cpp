// Telling colleagues, services and outsiders apart: the organisation index of
// the chosen mailboxes, the class of an address, the robot-sender test, and the
// correspondents of a mailbox with their one-minute cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/persons/address_classes.hpp"
#include "core/persons/correspondents.hpp"
#include "core/persons/service_sender.hpp"
#include "tests/persons/persons_store.hpp"

namespace vrk::persons {
namespace {

// Sets are compared as sorted lists, so no check depends on the order in which a set yields its
// items.
template <class Set>
std::vector<std::string> sorted(const Set& set) {
    std::vector<std::string> items(set.begin(), set.end());
    std::ranges::sort(items);
    return items;
}

class Organisation : public test::PersonsStore {
protected:
    // ASSERT_TRUE needs a void function, so a failed read is only reported here and the test goes
    // on with an empty index.
    OrgIndex index_of(const std::vector<std::string>& accounts) {
        auto index = org_domain_index(store(), accounts);
        EXPECT_TRUE(index.ok()) << index.error().text();
        return index.ok() ? std::move(*index) : OrgIndex{};
    }
};

TEST_F(Organisation, IndexOfTheChosenMailboxes) {
    account("a", "me@Corp.RU");
    account("b", "me@branch.ru");
    account("g", "me@gmail.com");
    // The key of x.ru has a colon where the real prefix has an underscore. An underscore in an SQL
    // LIKE pattern matches any character, so an unescaped prefix would let this row in. The list
    // of mailbox a has blanks, capitals and empty pieces that must be cleaned away.
    exec("INSERT INTO settings (key, value) VALUES ('space:domains:x', 'x.ru'), "
         "('space_domains:a', ' Holding.RU ,, group.ru ,'), ('space_domains:g', 'gmail-space.ru')");
    directory("anna@corp.ru", "person", "Анна", "anna@corp.ru");
    directory("anna.old@elsewhere.org", "person", "Анна", "anna@corp.ru");  // an alias counts by its person
    directory("oleg@branch.ru", "person", "Олег", "oleg@branch.ru");
    directory("desk@corp.ru", "service", "Приёмная", "");

    struct Case {
        std::vector<std::string> chosen;
        std::vector<std::string> domains;
        std::vector<std::string> colleagues;
    };
    const std::vector<Case> cases = {
        {{"a"}, {"corp.ru", "group.ru", "holding.ru"}, {"anna.old@elsewhere.org", "anna@corp.ru"}},
        {{"b"}, {"branch.ru"}, {"oleg@branch.ru"}},
        {{"g"}, {"gmail-space.ru"}, {}},  // a public domain: no colleagues, but its space is read
        {{"nobody"}, {}, {}},
        {{}, {"branch.ru", "corp.ru", "gmail-space.ru", "group.ru", "holding.ru"},
         {"anna.old@elsewhere.org", "anna@corp.ru", "oleg@branch.ru"}},
    };
    for (const auto& c : cases) {
        const OrgIndex index = index_of(c.chosen);
        const std::string which = c.chosen.empty() ? "(all)" : c.chosen.front();
        EXPECT_EQ(sorted(index.domains), c.domains) << which;
        EXPECT_EQ(sorted(index.colleagues), c.colleagues) << which;
        // The directory is kept whole whatever mailboxes were chosen.
        EXPECT_EQ(index.directory.size(), 4u) << which;
    }
}

TEST_F(Organisation, AddressClasses) {
    account("a", "me@corp.ru");
    directory("anna@corp.ru", "person", "Анна", "anna@corp.ru");
    directory("alias@old.ru", "person", "Анна", "Anna@Corp.ru");
    directory("guest@partner.ru", "person", "Гость", "");
    directory("desk@corp.ru", "service", "Приёмная", "");
    const OrgIndex index = index_of({"a"});

    struct Kind {
        const char* address;
        bool assume_service;
        std::string_view kind;
    } kinds[] = {
        {"  DESK@corp.ru ", false, "service"}, {"desk@corp.ru", true, "service"},
        {"anna@corp.ru", true, "org"},         {"guest@partner.ru", false, "external"},
        {"new@corp.ru", false, "org"},         {"new@corp.ru", true, "service"},
        {"x@y@corp.ru", false, "org"},         {"corp.ru", false, "org"},
        {"x@partner.ru", false, "external"},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(classify_address_kind(index, k.address, k.assume_service), k.kind) << k.address;

    // A directory row gives its main address as stored, capitals included; an address without a
    // row comes back trimmed and in lower case.
    EXPECT_EQ(lookup_address_field(index, " ALIAS@old.ru "), "Anna@Corp.ru");
    EXPECT_EQ(lookup_address_field(index, " New@Corp.ru "), "new@corp.ru");

    using Addresses = std::vector<std::string>;
    EXPECT_EQ(person_scope(index, {"anna@corp.ru"}, "Анна", 0, "сервис"), "service");
    EXPECT_EQ(person_scope(index, {}, "Анна", 0, ""), "external");
    // A colleague's address wins over a robot's beside it, but one ordinary outside address is
    // enough to turn a service into external.
    EXPECT_EQ(person_scope(index, Addresses{"noreply@shop.ru", "anna@corp.ru"}, "", 0, ""), "org");
    EXPECT_EQ(person_scope(index, Addresses{"noreply@shop.ru", "desk@corp.ru"}, "", 0, ""), "service");
    EXPECT_EQ(person_scope(index, Addresses{"noreply@shop.ru", "ivan@shop.ru"}, "", 0, ""), "external");
    EXPECT_EQ(person_scope(index, Addresses{"noreply@shop.ru"}, "", 2, ""), "external");  // the user writes to it
}

// One sign is enough, be it in the local part, the domain or the name. Words are compared whole:
// info-spb matches by its piece info, informer does not. A single letter sent to the address
// outweighs the signs, as the two noreply cases show.
TEST(ServiceSender, RobotsMailingsAndOrganisationsButNeverWhomTheUserWritesTo) {
    struct Case {
        const char* address;
        const char* name;
        std::int64_t sent;
        bool service;
    } cases[] = {
        {"NoReply@shop.ru", "", 0, true},
        {"noreply@shop.ru", "", 1, false},
        {"info-spb@shop.ru", "", 0, true},          // the first piece is a robot word
        {"do-not-reply@shop.ru", "", 0, true},      // so is the whole local part
        {"ivan+shop@gmail.com", "", 0, true},
        {"no_reply_bot@x.ru", "", 0, true},
        {"ivan@news.shop.ru", "", 0, true},
        {"ivan@em.sendgrid.net", "", 0, true},
        {"ivan@shop.ru", "ООО Ромашка", 0, true},
        {"ivan@shop.ru", "Компания ООО", 0, false},  // the marker needs its space
        {"ivan@shop.ru", "Acme Inc.", 0, true},
        {"ivan@shop.ru", "Служба поддержки", 0, true},
        {"ivan@shop.ru", "Иван Петров", 0, false},
        {"informer@shop.ru", "", 0, false},
        {"ivan", "", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_service_sender(c.address, c.name, c.sent), c.service) << c.address << " / " << c.name;
}

TEST_F(Organisation, CorrespondentsOfAMailbox) {
    account("a1", "Me@Corp.ru");
    account("a2", "me@home.ru");
    directory("boss@corp.ru", "person", "Начальник", "boss@corp.ru");
    directory("alias@old.ru", "person", "Анна", "anna@partner.ru");
    test::SeedLetter letter;
    letter.from_addr = "ME@CORP.RU";
    // The field is split at commas, brackets and blanks are stripped, and pieces that are empty or
    // lack an @ are dropped.
    letter.to = " <anna@partner.ru> , plain@partner.ru,, no-at-sign, alias@old.ru";
    letter.cc = "me@home.ru";
    add(letter);
    test::SeedLetter joined;
    // A sender field is not split: both addresses stay one entry.
    joined.from_addr = "a@x.ru, b@x.ru";
    joined.to = "me@corp.ru";
    add(joined);
    test::SeedLetter elsewhere;
    elsewhere.account = "a2";
    elsewhere.from_addr = "friend@home.ru";
    add(elsewhere);
    exec("INSERT INTO book (account_id, email) VALUES ('a1', 'Book@Partner.RU'), ('a1', 'me@corp.ru')");

    // The time is passed in, so the test gets past the cache's minute without waiting.
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto first = correspondents_of_account(store(), "a1", now);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(sorted(**first), (std::vector<std::string>{"a@x.ru, b@x.ru", "alias@old.ru", "anna@partner.ru",
                                                         "book@partner.ru", "boss@corp.ru", "plain@partner.ru"}));

    // Within the minute the same set comes back without a read; after it, anew.
    exec("INSERT INTO book (account_id, email) VALUES ('a1', 'late@partner.ru')");
    auto again = correspondents_of_account(store(), "a1", now + std::chrono::seconds(59));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->get(), first->get());
    // At exactly the full minute the set is already stale.
    auto later = correspondents_of_account(store(), "a1", now + kCorrespondentsFresh);
    ASSERT_TRUE(later.ok());
    EXPECT_NE(later->get(), first->get());
    EXPECT_TRUE((*later)->contains("late@partner.ru"));
    // The set just cached is still fresh at this time, so without the clearing the deleted address
    // would still be found in it.
    store().clear_store_cache();
    exec("DELETE FROM book WHERE email = 'late@partner.ru'");
    EXPECT_FALSE((*correspondents_of_account(store(), "a1", now + kCorrespondentsFresh))->contains("late@partner.ru"));

    auto both = correspondents_all_accounts(store(), {"a1", "a2"}, now);
    ASSERT_TRUE(both.ok());
    ASSERT_TRUE(*both);
    EXPECT_TRUE((*both)->contains("friend@home.ru"));
    EXPECT_TRUE((*both)->contains("anna@partner.ru"));
    // An empty choice gives a null pointer and not an empty set, so a caller has to test it before
    // use.
    auto none = correspondents_all_accounts(store(), {}, now);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace vrk::persons
