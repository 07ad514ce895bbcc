// The contacts rebuilt from letters and address books: who counts in which
// column, which folders count at all, which name, title, phone and
// organisation win, and that a failed write leaves the old table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/mail/contacts/contact_details.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "tests/analysis/analysis_store.hpp"

using namespace vrk;
using test::kNow;
using test::Letter;

namespace {

// Rebuilds the contacts table from seeded letters and address book entries, then reads it back as
// a map from address to `Row` and compares whole rows. The fixture's helpers add letters and book
// entries, run the rebuild and load the result; nothing reaches the table until the rebuild runs,
// so each test seeds first. The later tests call the parts directly: the address filter, the
// signature reader, the check for a person's name and the organisation taken from a domain.
struct Row {
    std::string name;
    std::int64_t received = 0, sent = 0, copied = 0, last_at = 0;
    std::string title, phone, org;
    bool operator==(const Row&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It has to stand in the namespace of
// `Row`, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.name << " " << r.received << "/" << r.sent << "/" << r.copied << " @" << r.last_at << " "
              << r.title << " | " << r.phone << " | " << r.org << "}";
}

class ContactsRebuild : public test::AnalysisStore {
protected:
    // Returns the number of contacts written. A failure is recorded and gives 0, so a test that
    // expects the rebuild to fail calls mail::rebuild_contacts itself.
    std::uint64_t rebuild() {
        auto written = mail::rebuild_contacts(store());
        EXPECT_TRUE(written.ok()) << written.error().text();
        return written.ok() ? *written : 0;
    }

    // The keys are the addresses as stored, so two spellings that differ in case would show up as
    // two entries. The indexes in the lambda follow the column order of the SELECT and must change
    // with it.
    std::map<std::string, Row> contacts() {
        auto conn = store().lock();
        auto rows = conn->query_rows(
            "SELECT email, name, received, sent, copied, last_at, title, phone, org FROM contacts", {},
            [](const store::Row& r) {
                return std::make_pair(r.text(0), Row{r.text(1), r.integer(2), r.integer(3), r.integer(4), r.integer(5),
                                                     r.text(6), r.text(7), r.text(8)});
            });
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? std::map<std::string, Row>(rows->begin(), rows->end()) : std::map<std::string, Row>{};
    }

    void from(const std::string& addr, const std::string& name, std::int64_t date, const std::string& body = "",
              const std::string& role = "inbox") {
        Letter l;
        l.from_addr = addr;
        l.from_name = name;
        l.date = date;
        l.body = body;
        l.role = role;
        add(l);
    }

    void book(const std::string& email, const std::string& name, const std::string& phone, const std::string& org,
              const std::string& title) {
        auto conn = store().lock();
        // A failed ASSERT leaves only this helper; the calling test goes on with the entry
        // missing.
        ASSERT_TRUE(conn->execute("INSERT INTO book (account_id, email, name, phone, org, title) VALUES ('a1', ?1, ?2, "
                                  "?3, ?4, ?5)",
                                  {email, name, phone, org, title})
                        .ok());
    }
};

TEST_F(ContactsRebuild, NothingStoredGivesAnEmptyTable) {
    // A contact with no letter and no book entry behind it must go: the rebuild replaces the table
    // instead of adding to it.
    exec("INSERT INTO contacts (email) VALUES ('stale@corp.ru')");
    EXPECT_EQ(rebuild(), 0u);
    EXPECT_TRUE(contacts().empty());
}

// In the user's own letter both To and Cc count as sent, so Anna and Boris get 1 each. In Anna's
// letter she counts as received, while Vera in To and Boris in Cc count as copied. Anna's last
// date is 100, the later of 100 and 50, although the letter of 50 was stored last.
TEST_F(ContactsRebuild, OwnLettersCountSentOthersCountReceivedAndCopied) {
    Letter mine;
    mine.role = "sent";
    // The user's address is written here in two mixed-case forms, and neither may become a
    // contact.
    mine.from_addr = "ME@corp.ru";
    mine.to = "anna@partner.ru, Me@Corp.ru";
    mine.cc = " <Boris@Partner.ru> ";
    mine.date = 100;
    add(mine);
    Letter theirs;
    theirs.from_addr = "Anna@Partner.ru";
    theirs.to = "me@corp.ru, vera@partner.ru";
    // Only Boris counts here: the automatic senders are dropped whatever their case, and so is the
    // piece that is no address.
    theirs.cc = "boris@partner.ru, noreply@partner.ru, No-Reply@x.ru, MAILER-DAEMON@x.ru, not-an-address";
    theirs.date = 50;
    add(theirs);

    EXPECT_EQ(rebuild(), 3u);
    EXPECT_EQ(contacts(), (std::map<std::string, Row>{
                              {"anna@partner.ru", {"", 1, 1, 0, 100, "", "", "partner.ru"}},
                              {"boris@partner.ru", {"", 0, 1, 1, 100, "", "", "partner.ru"}},
                              {"vera@partner.ru", {"", 0, 0, 1, 50, "", "", "partner.ru"}},
                          }));
}

TEST_F(ContactsRebuild, JunkAndSharedLettersCountForNothing) {
    from("spam@x.ru", "Спам", 10, "", "junk");
    from("box@x.ru", "Общий", 10, "", "shared:box@corp.ru");
    from("gone@x.ru", "Удалённый", 10, "", "trash");
    // The one contact comes from the trash: deleted letters still count, unlike junk and shared
    // boxes.
    EXPECT_EQ(rebuild(), 1u);
    EXPECT_TRUE(contacts().contains("gone@x.ru"));
}

// Both spellings of Anna are used three times, so the tie goes to the one used last, at 22 against
// 12. It is stored without the spaces around it.
TEST_F(ContactsRebuild, TheNameUsedMostOftenAndThenLastWins) {
    for (int i = 0; i < 3; ++i) {
        from("anna@partner.ru", "\"Анна\"", 10 + i);
        from("anna@partner.ru", " Анна Смирнова ", 20 + i);
    }
    from("anna@partner.ru", "anna@partner.ru", 30);
    // Four uses would beat the three of each other name, so the expected result holds only if this
    // name is left out of the count.
    for (int i = 0; i < 4; ++i) from("anna@partner.ru", "АНДРЕЙ ПЕТРОВ", 31 + i);  // the user's own name
    EXPECT_EQ(rebuild(), 1u);
    EXPECT_EQ(contacts()["anna@partner.ru"].name, "Анна Смирнова");
}

// Title and phone are picked separately. The letter of date 20 gives the title but has no phone,
// so the phone comes from the letter of date 10, whose older title is ignored.
TEST_F(ContactsRebuild, TheNewestSignatureGivesTitleAndPhoneAndTheBookOverrides) {
    // Stored newest first: the letters count by date, not in the table's order.
    from("anna@partner.ru", "Анна Смирнова", 20, "Текст\n--\nАнна Смирнова\nРуководитель отдела продаж");
    from("anna@partner.ru", "Анна Смирнова", 10, "Текст\n--\nАнна Смирнова\nМенеджер\n+7 (495) 111-22-33");
    from("oleg@gmail.com", "Олег", 30, "Привет\n--\nОлег\nИнженер\n8 916 000 11 22");
    // The book's name, title and organisation win over those from the letters, but its blank phone
    // does not erase the number found in the signature.
    book("oleg@gmail.com", "Олег Иванов", "  ", "ООО Ромашка", "Главный инженер");
    book("me@corp.ru", "Я", "", "", "");          // the user's own address stays out
    book("Vera@Partner.ru", "Вера", "", "", "");  // kept as written in the book

    EXPECT_EQ(rebuild(), 3u);
    auto rows = contacts();
    EXPECT_EQ(rows["anna@partner.ru"],
              (Row{"Анна Смирнова", 2, 0, 0, 20, "Руководитель отдела продаж", "+7 (495) 111-22-33", "partner.ru"}));
    EXPECT_EQ(rows["oleg@gmail.com"], (Row{"Олег Иванов", 1, 0, 0, 30, "Главный инженер", "8 916 000 11 22", "ООО Ромашка"}));
    // A contact known only from the book has zero counts and a last date of 0. Its organisation
    // comes from the domain, in the book's spelling.
    EXPECT_EQ(rows["Vera@Partner.ru"], (Row{"Вера", 0, 0, 0, 0, "", "", "Partner.ru"}));
    EXPECT_FALSE(rows.contains("me@corp.ru"));

    // The lookup ignores the case of the address, and an unknown address gives an empty name, not
    // an error.
    auto name = mail::contact_name(store(), "ANNA@partner.ru");
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*name, "Анна Смирнова");
    EXPECT_EQ(*mail::contact_name(store(), "nobody@x.ru"), "");
}

TEST_F(ContactsRebuild, AFailedWriteKeepsTheOldTableAndTheCache) {
    from("anna@partner.ru", "Анна", 10);
    ASSERT_EQ(rebuild(), 1u);
    // Two marks that show which caches a rebuild drops: the correspondents go, but only once the
    // new table is written, and the lookups stay either way.
    store().correspondents_cache().put("a1", 1);
    store().lookup_cache().put("k", 2);

    from("bad@partner.ru", "Плохой", 20);
    // Refuses one address only, so the write fails on a row while the other contact is acceptable.
    // The old table must survive whole.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON contacts WHEN new.email = 'bad@partner.ru' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto failed = mail::rebuild_contacts(store());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "хранилище: refused");
    EXPECT_EQ(contacts().size(), 1u);
    EXPECT_TRUE(store().correspondents_cache().get("a1"));

    exec("DROP TRIGGER refuse");
    EXPECT_EQ(rebuild(), 2u);
    EXPECT_FALSE(store().correspondents_cache().get("a1"));
    EXPECT_TRUE(store().lookup_cache().get("k"));
}

TEST_F(ContactsRebuild, TheOpeningHookFillsAnEmptyTable) {
    from("anna@partner.ru", "Анна", 10);
    store::OpenHooks hooks;
    hooks.rebuild_contacts = mail::rebuild_contacts_at_open;
    // The lambda copies the path into a string and releases the lock on return, before the same
    // file is opened a second time.
    auto path = [&] {
        auto conn = store().lock();
        return std::string(sqlite3_db_filename(conn->handle(), "main"));
    }();
    auto reopened = store::Store::open_file(path, hooks);
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    // The contacts were never rebuilt through the first store, so the one row can only come from
    // the hook.
    auto conn = reopened->lock();
    EXPECT_EQ(*conn->query_row("SELECT COUNT(*) FROM contacts", {}, [](const store::Row& r) { return r.integer(0); }),
              1);
}

TEST(ContactAddress, FilterAndNormalise) {
    const std::unordered_set<std::string> own = {"me@corp.ru"};
    struct Case {
        const char* piece;
        std::optional<std::string> address;
    } cases[] = {
        {" <Anna@Partner.RU> ", "anna@partner.ru"},
        {"<<me@corp.ru>>", std::nullopt},
        {"Noreply@x.ru", std::nullopt},
        {"no-reply-bot@x.ru", std::nullopt},
        {"Mailer-Daemon@x.ru", std::nullopt},
        {"reply@x.ru", "reply@x.ru"},
        {"just text", std::nullopt},
        {"", std::nullopt},
    };
    mail::ContactTallies tallies;
    for (const auto& c : cases) EXPECT_EQ(mail::contact_address(c.piece, own, tallies), c.address) << c.piece;
    // The size is checked first because operator[] would insert a missing address.
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies["anna@partner.ru"], (mail::ContactTally{.email = "anna@partner.ru"}));
}

TEST(SignatureDetails, TitleAndPhoneFromTheBlockAfterTheSeparator) {
    // A title must follow the line with the name, while a phone may also stand before it.
    // Greetings, device lines, addresses, lines with digits, other people's names and an 80-letter
    // line are no titles. The confidentiality notice ends the block, so the phone below it is not
    // read. A quoted separator opens no block, and a name that is not in the block gives nothing.
    // With an empty name the second line is taken, as in the case that yields "Анна".
    struct Case {
        std::string text;
        const char* name;
        mail::SignatureDetails details;
    } cases[] = {
        {"Текст без подписи\nАнна\nМенеджер", "Анна", {}},
        {"Текст\n--\nАнна Смирнова\nРуководитель отдела продаж\n+7 (495) 123-45-67", "Анна Смирнова",
         {"Руководитель отдела продаж", "+7 (495) 123-45-67"}},
        {"Текст\n—\n\nАнна\nBest regards\nОтправлено с iPhone\nКомната 12\nanna@x.ru\nИван Петров\n", "Анна", {}},
        {"Текст\n--\nАнна\n" + std::string(80, 'a'), "Анна", {}},
        {"Текст\n--\nАнна\nCONFIDENTIAL: this letter\n+7 495 123 45 67", "Анна", {}},
        {"Текст\n--\n8-495-123-45-67\nАнна\nЮрист", "Анна", {"Юрист", "8-495-123-45-67"}},
        {"Текст\n--\nДиректор\nАнна", "Анна", {}},  // a title only after the name line
        {"Текст\n--\nМенеджер\nАнна", "", {"Анна", ""}},
        {"Текст\n--\nАнна\nМенеджер", "Ольга Ивановна", {}},
        {"Текст\n> --\n> Анна\n> Менеджер", "Анна", {}},
        {"Текст\n--\nАнна\nМенеджер\nFrom: x\nИнженер", "Анна", {"Менеджер", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(mail::signature_details(c.text, c.name), c.details) << c.text;
}

TEST(SignatureDetails, APersonsNameIsTwoOrThreeCapitalisedWordsWithoutJobWords) {
    // Initials and hyphenated parts count as capitalised words; a digit spoils a word. "Head Of
    // Sales" has the right shape and fails only for its job words.
    struct Case {
        const char* line;
        bool name;
    } cases[] = {
        {"Анна Смирнова", true},       {"Анна-Мария Смирнова-Ли", true}, {"A. B. Smith", true},
        {"Анна", false},               {"Анна Петровна Смирнова Ли", false}, {"анна смирнова", false},
        {"Главный Инженер", false},    {"Head Of Sales", false},          {"Анна Смирнова2", false},
        {"Отдел Продаж", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mail::looks_like_person_name(c.line), c.name) << c.line;
}

TEST(SignatureDetails, OrganisationFromACompanyDomain) {
    EXPECT_EQ(mail::org_from_domain("anna@partner.ru"), "partner.ru");
    // The domain starts after the last "@", and text without one is taken whole.
    EXPECT_EQ(mail::org_from_domain("x@a@corp.ru"), "corp.ru");
    EXPECT_EQ(mail::org_from_domain("partner.ru"), "partner.ru");
    // Domains of public mail services name no employer, so they give an empty organisation, as
    // does an address with nothing after the "@".
    for (const char* address : {"a@gmail.com", "a@yandex.ru", "a@ya.ru", "a@mail.ru", "a@bk.ru", "a@icloud.com",
                                "a@hotmail.com", "a@rambler.ru", "a@"})
        EXPECT_EQ(mail::org_from_domain(address), "") << address;
}

}  // namespace
