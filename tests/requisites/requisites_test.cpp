// Bank requisites found in letters, the counterparty key, and the rescan that
// raises an alert when a counterparty's account changes.
#include <gtest/gtest.h>

#include <thread>

#include "core/mail/analysis/message_alerts.hpp"
#include "core/requisites/requisite_alerts.hpp"
#include "core/requisites/requisite_scan.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::requisites {

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Requisite and outside the unnamed one. Without it a failed comparison would not print
// readable values.
void PrintTo(const Requisite& r, std::ostream* os) {
    *os << "{" << r.inn.value_or("-") << ", " << r.bik << ", " << r.account << "}";
}

namespace {

using test::MailStore;
using test::scalar;

// Accounts whose control key checks against the bank code kBik.
constexpr const char* kBik = "044525225";
// The check uses the last three digits of the bank code with weights 7, 1, 3. For 225 that gives
// 14 + 2 + 15 = 31 and for 111 it gives 7 + 1 + 3 = 11. The last digit is the same, so an account
// that fits one code fits the other.
constexpr const char* kLowerBik = "044525111";  // checks against the same accounts
// The weights 7, 1, 3 run on through the account: its digits add 89 to the 31 of kBik, giving 120,
// and a sum ending in 0 passes. Changing the last digit from 1 to 9 gives 128, which fails.
constexpr const char* kAccountA = "40702810200000000001";
constexpr const char* kAccountB = "40702810500000000002";
// The tenth digit is a control digit: the weighted sum of the first nine is 267, and 267 modulo 11
// is 3. The variant ending in 4 used below is therefore rejected.
constexpr const char* kOrgInn = "7707083893";
constexpr const char* kPersonInn = "500100732259";
// A fixed time passed to every rescan, so the creation time of an alert can be compared exactly.
constexpr std::int64_t kNow = 1'700'000'000;

// Builds a letter that names all three numbers. The tests vary the account and the taxpayer number
// while the bank code stays kBik.
std::string requisites_text(const std::string& account, const std::string& inn = kOrgInn) {
    return "Реквизиты: ИНН " + inn + ", БИК " + kBik + ", р/с " + account + ".";
}

TEST(ExtractRequisites, FindsCheckedRequisites) {
    const std::string nbsp = "\u00A0";
    struct Case {
        std::string text;
        std::vector<Requisite> found;
    } cases[] = {
        {requisites_text(kAccountA), {{kOrgInn, kBik, kAccountA}}},
        {requisites_text("40702810200000000009"), {}},  // one digit off: no bank code checks
        {"бик " + std::string(kBik) + " счёт 4070 2810 2000 0000 0001", {{std::nullopt, kBik, kAccountA}}},
        {"счёт 4070" + nbsp + "2810" + nbsp + "2000 0000 0001 банк " + kBik, {{std::nullopt, kBik, kAccountA}}},
        {"счёт 4070\t2810 2000 0000 0001 банк " + std::string(kBik), {}},
        {std::string(kAccountA) + " " + kBik, {}},  // one 29-digit run
        {"к/с 30101810600000000225 БИК " + std::string(kBik), {}},
        {"ИНН 7707083894 и ИНН 500100732259 БИК " + std::string(kBik) + ", р/с " + kAccountA + " и снова " + kAccountA,
         {{kPersonInn, kBik, kAccountA}}},
        {"ИНН 77070838931 БИК " + std::string(kBik) + ", р/с " + kAccountA, {{std::nullopt, kBik, kAccountA}}},
        {"БИК " + std::string(kBik) + ", БИК " + kLowerBik + ": " + kAccountA + ", " + kAccountB,
         {{std::nullopt, kLowerBik, kAccountA}, {std::nullopt, kLowerBik, kAccountB}}},
        {"ИНН " + std::string(kOrgInn) + " без счёта, БИК " + kBik, {}},
    };
    // Digit groups may be joined by plain or non-breaking spaces but not by a tab. The same
    // joining makes an account followed by a bank code one long run that matches neither. A
    // taxpayer number that is invalid or has 11 digits is passed over without losing the account,
    // and a repeated account is listed once. When both bank codes fit, both accounts get
    // kLowerBik, which is second in the text and also the smaller number.
    for (const auto& c : cases) EXPECT_EQ(extract_requisites(c.text), c.found) << c.text;
}

TEST(ExtractRequisites, NewRequisiteAndRecipientType) {
    const Requisite a{kOrgInn, kBik, kAccountA};
    const Requisite a_person{kPersonInn, kBik, kAccountA};
    const Requisite b_person{kPersonInn, kBik, kAccountB};
    const Requisite b_bare{std::nullopt, kBik, kAccountB};
    const Requisite c{kOrgInn, kLowerBik, kAccountA};

    // The first argument is what was known and the second what a letter contains. With either side
    // empty there is nothing to compare, so a first contact is not reported as a change.
    EXPECT_FALSE(first_new_requisite({}, {a}));
    EXPECT_FALSE(first_new_requisite({a}, {}));
    EXPECT_FALSE(first_new_requisite({a}, {a_person}));  // only the bank code and account count
    // The result pairs the first known entry with the first unknown one. The flag is true because
    // the number went from 10 digits, an organisation, to 12 digits, a person.
    EXPECT_EQ(first_new_requisite({a, c}, {a, b_person}), (NewRequisite{a, b_person, true}));
    // Without a taxpayer number on one side the recipient type cannot be compared, so the flag
    // stays false although the account is new. The last check covers the missing number on the old
    // side.
    EXPECT_EQ(first_new_requisite({a}, {b_bare}), (NewRequisite{a, b_bare, false}));
    EXPECT_FALSE(recipient_type_changed(b_bare, a));
}

TEST(ExtractRequisites, CounterpartyKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ivan.Petrov@Yandex.RU \t", "ivan.petrov@yandex.ru"},
        {"anna@mail.ru", "anna@mail.ru"},
        {"buh@Romashka.ru", "romashka.ru"},
        {"robot@corp.gmail.com", "corp.gmail.com"},
        {"  БухгалтериЯ ", "бухгалтерия"},
        {"strange@", ""},
    };
    // Senders at a company domain share one key, while at public mail services each full address
    // is its own. The service domain must match exactly, so corp.gmail.com counts as a company.
    // Text without an @ is trimmed and lower-cased, and an address with nothing after the @ gives
    // an empty key.
    for (auto [address, key] : cases) EXPECT_EQ(counterparty_of(address), key) << address;
}

// Fills a mail store with letters, runs the rescan over it and reads the results both through
// message_alerts and straight from the tables with SQL.
class RequisiteRescan : public ::testing::Test {
  protected:
    // Stores one letter and returns its id. Dates are passed explicitly so that a test can make
    // them disagree with the order of storing.
    std::int64_t letter(const std::string& from, const std::string& body, std::int64_t date, std::string role = "inbox",
                        std::string name = "ООО Ромашка") {
        return mail.add({.role = std::move(role),
                         .from_name = std::move(name),
                         .from_addr = from,
                         .subject = "Счёт",
                         .body = body,
                         .date = date});
    }
    // Returns the number of alerts raised. A failure gives -1, which no expected count equals, so
    // the caller's check fails as well.
    std::int64_t rescan() {
        auto raised = rebuild_requisite_alerts(mail.store(), kNow);
        EXPECT_TRUE(raised.ok()) << raised.error().text();
        return raised.ok() ? *raised : -1;
    }
    std::vector<mail::MailAlert> alerts_of(std::int64_t id) {
        auto alerts = mail::message_alerts(mail.store(), id);
        EXPECT_TRUE(alerts.ok());
        return alerts.ok() ? *alerts : std::vector<mail::MailAlert>{};
    }
    std::int64_t count(const std::string& sql) { return scalar(mail.store(), sql); }
    MailStore mail;
};

TEST_F(RequisiteRescan, NewAccountOfAKnownCounterpartyRaisesOneAlert) {
    const auto first = letter("buh@romashka.ru", requisites_text(kAccountA), 100);
    // Another mailbox at the same domain, so it falls under the same counterparty as the first
    // letter, and the number of a person makes the recipient type change.
    const auto second = letter("director@romashka.ru", requisites_text(kAccountB, kPersonInn), 200);

    // The second run must give the same result as the first: the open alert is rebuilt, not added
    // to, and seen_count stays at 1 because counting starts afresh with each rescan.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(rescan(), 1);
        EXPECT_TRUE(alerts_of(first).empty());
        auto alerts = alerts_of(second);
        ASSERT_EQ(alerts.size(), 1u) << "run " << run;
        EXPECT_EQ(alerts[0].status, mail::AlertStatus::Open);
        EXPECT_EQ(alerts[0].payload,
                  (mail::RequisitesChange{
                      "ООО Ромашка", {kOrgInn, kBik, kAccountA}, {kPersonInn, kBik, kAccountB}, true, 1}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM requisites WHERE counterparty = 'romashka.ru'"), 2);
        EXPECT_EQ(count("SELECT MAX(seen_count) FROM requisites"), 1);
    }
    EXPECT_EQ(count("SELECT created_at FROM alerts"), kNow);
}

TEST_F(RequisiteRescan, VisitsLettersByDateAcrossPages) {
    // More letters than one page of the rescan holds, and ids that run against
    // the dates: the older account is stored last.
    for (int i = 0; i < 600; ++i) letter("buh@kashka.ru", requisites_text(kAccountA), 1000 + i);
    // Stored before the letter with the older account. A rescan in id order would take account B
    // as the known one and flag the wrong letter; in date order A at 100 comes first and the
    // letter at 200 is flagged.
    const auto newer = letter("buh@romashka.ru", requisites_text(kAccountB), 200);
    letter("buh@romashka.ru", requisites_text(kAccountA), 100);
    EXPECT_EQ(rescan(), 1);
    ASSERT_EQ(alerts_of(newer).size(), 1u);
    EXPECT_EQ(alerts_of(newer)[0].payload.before.account, kAccountA);
    // A count of exactly 600 shows that no letter was lost or read twice at a page boundary.
    EXPECT_EQ(count("SELECT seen_count FROM requisites WHERE counterparty = 'kashka.ru'"), 600);
}

TEST_F(RequisiteRescan, KnownAccountCountsAndFillsInTheTaxpayerNumber) {
    // This letter has no taxpayer number. The later one repeats the account with the number, so
    // the stored row is completed and its count goes to 2, with no alert because the account is
    // the same.
    letter("buh@romashka.ru", "БИК " + std::string(kBik) + ", р/с " + kAccountA, 100);
    const auto later = letter("buh@romashka.ru", requisites_text(kAccountA), 200);
    EXPECT_EQ(rescan(), 0);
    EXPECT_EQ(count("SELECT seen_count FROM requisites"), 2);
    EXPECT_EQ(scalar<std::string>(*mail.store().lock(), "SELECT inn FROM requisites"), kOrgInn);
    EXPECT_EQ(count("SELECT last_message FROM requisites"), later);
}

TEST_F(RequisiteRescan, ResolvedAlertStaysAndBlocksANewOne) {
    letter("buh@romashka.ru", requisites_text(kAccountA), 100);
    const auto second = letter("buh@romashka.ru", requisites_text(kAccountB), 200);
    ASSERT_EQ(rescan(), 1);
    const auto alert = alerts_of(second).at(0).id;
    ASSERT_TRUE(set_alert_status(mail.store(), alert, mail::AlertStatus::Verified).ok());

    // The rescan finds the same change again, but the alert already marked as verified stands for
    // it. Nothing is raised, and neither its id nor its status is touched.
    EXPECT_EQ(rescan(), 0);
    auto alerts = alerts_of(second);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, alert);
    EXPECT_EQ(alerts[0].status, mail::AlertStatus::Verified);
}

TEST_F(RequisiteRescan, SkipsSentJunkAndSharedFoldersAndNamesByKey) {
    letter("a@romashka.ru", requisites_text(kAccountA), 100);
    // Had a letter in one of these folders been read, account B would have been stored as a second
    // account and raised an alert. The single row and the zero result show that all three were
    // skipped.
    for (const char* role : {"sent", "junk", "shared:box@corp.ru"})
        letter("a@romashka.ru", requisites_text(kAccountB), 200, role);
    EXPECT_EQ(rescan(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM requisites"), 1);

    // The archive folder is read, so the same account now raises an alert. The sender has no
    // display name, and the alert falls back to the counterparty key.
    const auto unnamed = letter("b@romashka.ru", requisites_text(kAccountB), 300, "archive", "");
    EXPECT_EQ(rescan(), 1);
    EXPECT_EQ(alerts_of(unnamed).at(0).payload.counterparty, "romashka.ru");
}

TEST_F(RequisiteRescan, ParallelRescansRaiseOneAlert) {
    // Enough letters that two unguarded rescans would interleave.
    for (int i = 0; i < 40; ++i) letter("buh@romashka.ru", requisites_text(i % 2 ? kAccountB : kAccountA), 100 + i);
    // The first account seen for this counterparty, so it is only remembered; the alert belongs to
    // the letter that follows it.
    const auto last = letter("buh@kashka.ru", requisites_text(kAccountA), 1000);
    letter("buh@kashka.ru", requisites_text(kAccountB), 1001);

    for (int round = 0; round < 5; ++round) {
        std::thread a([&] { rescan(); });
        std::thread b([&] { rescan(); });
        a.join();
        b.join();
        // One alert for each counterparty: once account B is known, further switches between A and
        // B raise nothing. Rescans that overlapped could store an alert twice.
        EXPECT_EQ(count("SELECT COUNT(*) FROM alerts"), 2) << "round " << round;
        // Of the 40 letters the 20 with an even index carry account A. A higher count would mean
        // that both threads had added to the same row.
        EXPECT_EQ(count("SELECT seen_count FROM requisites WHERE counterparty = 'romashka.ru' AND account = '" +
                        std::string(kAccountA) + "'"),
                  20);
        EXPECT_TRUE(alerts_of(last).empty());
    }
}

}  // namespace
}  // namespace vrk::requisites
