// The tidying that runs before waiting proposals are listed: requests not meant
// for the user dropped, the user's own requests turned into promises of others,
// starts moved to the day the quote names, repeats marked and stale ones expired.
#include <gtest/gtest.h>

#include "core/proposals/open_proposals.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::test {
namespace {

// The clock is fixed and handed to the listing as the current time, so every age in these tests is
// an exact offset from it and no case depends on when the test runs.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;

// One row to put in the proposals table. A test sets only the fields its rule looks at, and the
// designated initialisers must follow the order of the members here.
struct Seed {
    std::string kind = "request";
    std::string title = "Прислать договор";
    std::string quote;
    // Ten days ahead, so a case that is not about lateness does not run into the expiry rules.
    std::int64_t start = kNow + 10 * kDay;
    bool has_time = false;
    int dated = 1;
    std::int64_t created_at = kNow;
    // Unset means the proposal points to no letter; rules that read the letter need a real id from
    // the mail store.
    std::optional<std::int64_t> letter;
    std::string account = "a1";
    std::string who;
};

class ProposalUpkeep : public ::testing::Test {
  protected:
    // Writes the row straight into the table, without the code that saves proposals, so a test can
    // set up repeats and stale rows freely. No status is given: the column's default applies,
    // which the tests see as "new". The counter makes each fingerprint unique, so two rows with
    // the same quote still go in as two.
    std::int64_t seed(const Seed& s) {
        auto conn = mail.store().lock();
        auto done = conn->execute(
            "INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, start, has_time, who, "
            "created_at, dated, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'model')",
            {"fp" + std::to_string(++seeded_), s.account, s.letter, s.kind, s.quote, s.title, s.start,
             s.has_time ? 1 : 0, s.who, s.created_at, s.dated});
        EXPECT_TRUE(done.ok()) << done.error().text();
        // Read while the same connection is still held, so the id belongs to this insert.
        return conn->last_insert_rowid();
    }
    // "status kind" of one proposal after a listing tidied them all.
    std::string after(std::int64_t id) {
        // The listing runs before the connection is taken, so the test does not hold the store
        // while the listing needs it. Calling this for several rows tidies again each time with
        // the same clock, so a status also has to survive repeated tidying.
        tidy();
        auto conn = mail.store().lock();
        return scalar<std::string>(*conn,
                                   "SELECT status || ' ' || kind FROM proposals WHERE id = " + std::to_string(id));
    }
    // Kept apart from the method above because ASSERT can only be used in a function that returns
    // nothing. The list itself is ignored: what matters is what the listing wrote to the table.
    void tidy() {
        auto listed = proposals::list_open_proposals(mail.store(), "new", kNow);
        ASSERT_TRUE(listed.ok()) << listed.error().text();
    }

    MailStore mail;
    int seeded_ = 0;
};

// The cases come in pairs that put each limit between two ages. A dated deadline stays at 30
// minutes late and expires at 4 hours; a request stays at 4 hours and expires at 4 days; an
// undated promise goes by its creation, staying at 13 days and expiring at 15. An undated deadline
// 4 hours back is not treated as late.
TEST_F(ProposalUpkeep, StaleProposalsExpire) {
    // A payment title that threatens a cut-off: two days late it is still new, while a plain
    // deadline is gone after four hours. Only the title tells the two rows apart in kind.
    const auto bill = "Оплатите счёт: будет отключение услуги";
    struct Case {
        Seed seed;
        std::string status;
    };
    const std::vector<Case> cases{
        {{.kind = "deadline", .title = "Сдать отчёт", .start = kNow - 4 * kHour}, "expired"},
        {{.kind = "deadline", .title = "Подписать договор", .start = kNow - 30 * 60}, "new"},
        {{.kind = "request", .title = "Прислать акт", .start = kNow - 4 * kHour}, "new"},
        {{.kind = "request", .title = "Прислать счёт", .start = kNow - 4 * kDay}, "expired"},
        {{.kind = "deadline", .title = bill, .start = kNow - 2 * kDay}, "new"},
        {{.kind = "deadline", .title = "Оплата", .start = kNow - 4 * kHour, .dated = 0}, "new"},
        {{.kind = "promise_mine", .title = "Старое обещание", .dated = 0, .created_at = kNow - 15 * kDay}, "expired"},
        {{.kind = "promise_mine", .title = "Свежее обещание", .dated = 0, .created_at = kNow - 13 * kDay}, "new"},
    };
    // All rows are stored before the first listing, and ids keep the order of the cases, so one
    // index serves both.
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) ids.push_back(seed(c.seed));
    // The helper answers with status and kind, such as "expired deadline"; cutting it to the
    // length of the expected status compares the status alone.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(after(ids[i]).substr(0, cases[i].status.size()), cases[i].status) << cases[i].seed.title << " " << i;
}

// An event 900 seconds from the meeting's start counts as the same meeting, one 1500 seconds away
// does not, so the tolerance lies between 15 and 25 minutes. The meetings are days apart, so no
// event can match two of them.
TEST_F(ProposalUpkeep, ATimedMeetingTheCalendarHoldsExpires) {
    const auto near = seed({.kind = "meeting", .title = "Созвон", .start = kNow + kDay, .has_time = true});
    const auto far = seed({.kind = "meeting", .title = "Планёрка", .start = kNow + 3 * kDay, .has_time = true});
    const auto own = seed({.kind = "meeting", .title = "Встреча", .start = kNow + 5 * kDay, .has_time = true});
    // Inserted after the proposals because the third event's uid carries the id of its own
    // proposal.
    mail.exec(
        "INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES "
        "('a1', 'e1', '{}', " +
        std::to_string(kNow + kDay + 900) +
        ", 0, 'confirmed'), "
        "('a1', 'e2', '{}', " +
        std::to_string(kNow + 3 * kDay + 1500) +
        ", 0, 'confirmed'), "
        "('a1', 'proposal-" +
        std::to_string(own) + "', '{}', " + std::to_string(kNow + 5 * kDay) + ", 0, 'confirmed')");
    EXPECT_EQ(after(near), "expired meeting");
    EXPECT_EQ(after(far), "new meeting");
    EXPECT_EQ(after(own), "new meeting") << "its own event does not count";
}

TEST_F(ProposalUpkeep, ALongQuoteRepeatedWithinAMailboxIsADuplicate) {
    const std::string quote = "Просим подготовить и направить коммерческое предложение по поставке";
    const auto first = seed({.title = "Подготовить КП", .quote = quote});
    // The title differs and the start is 30 days after the first one's, so the repeat is found by
    // the quote.
    const auto later = seed({.title = "Направить предложение", .quote = quote, .start = kNow + 40 * kDay});
    // Same title and quote as the first; only the mailbox differs, and that is enough to keep it.
    const auto other_box = seed({.title = "Подготовить КП", .quote = quote, .account = "a2"});
    const auto short_quote = seed({.kind = "meeting", .title = "Встреча по КП", .quote = "Просим подготовить КП"});
    // The later row is marked and the earlier one stays, so one of the pair remains for the user.
    EXPECT_EQ(after(later), "duplicate request");
    EXPECT_EQ(after(first), "new request");
    EXPECT_EQ(after(other_box), "new request");
    EXPECT_EQ(after(short_quote), "new meeting");
}

TEST_F(ProposalUpkeep, RequestsAreReadForWhoHasToAct) {
    const auto to_me = mail.add({.body = "Добрый день!\nПришлите, пожалуйста, отчёт."});
    const auto robot = mail.add({.from_addr = "noreply@bank.ru", .body = "Пришлите документы."});
    const auto mine = mail.add({.from_addr = "a1@corp.ru", .to = "boss@corp.ru", .body = "Пришлите смету."});

    // The letter does ask for a report, but the quote stored here is nothing but a link, and the
    // request is dropped all the same.
    const auto link = seed({.quote = "[отчёт](http://x.ru)", .letter = to_me});
    const auto from_robot = seed({.title = "Прислать документы", .quote = "Пришлите документы.", .letter = robot});
    // The user wrote this letter, so the one who has to act is its recipient: the kind changes and
    // the status stays new.
    const auto own = seed({.title = "Прислать смету", .quote = "Пришлите смету.", .letter = mine});
    EXPECT_EQ(after(link), "dropped request");
    EXPECT_EQ(after(from_robot), "dropped request");
    EXPECT_EQ(after(own), "new promise_theirs");
    auto conn = mail.store().lock();
    // The row was stored with an empty name, so the address can only have come from the letter
    // during the tidying.
    EXPECT_EQ(scalar<std::string>(*conn, "SELECT who FROM proposals WHERE id = " + std::to_string(own)),
              "boss@corp.ru");
}

TEST_F(ProposalUpkeep, TheStartMovesToTheDayTheQuoteNames) {
    // The letter of 14 November 2023; "до 20 ноября" is the 20th at UTC+3.
    const auto letter = mail.add({.date = 1'700'000'000});
    const std::int64_t start = 1'700'050'000;  // 15 November 2023, 12:06:40 UTC+3
    const auto moved = seed({.kind = "promise_mine",
                             .title = "Сдать отчёт",
                             .quote = "Сдам отчёт до 20 ноября",
                             .start = start,
                             .dated = 0,
                             .letter = letter});
    // The quote names the day the start already falls on, so the start must stay as it is to the
    // second.
    const auto kept = seed({.kind = "promise_mine",
                            .title = "Позвонить",
                            .quote = "Позвоню 15 ноября",
                            .start = start,
                            .dated = 0,
                            .letter = letter});
    // One listing handles both rows; the starts are then read directly, since the status helper
    // does not show them.
    tidy();
    auto conn = mail.store().lock();
    // From the 15th to the 20th is five whole days, 432,000 seconds: the day changes and the time
    // of day is kept.
    EXPECT_EQ(scalar<std::int64_t>(*conn, "SELECT start FROM proposals WHERE id = " + std::to_string(moved)),
              start + 5 * kDay);
    EXPECT_EQ(scalar<std::int64_t>(*conn, "SELECT start FROM proposals WHERE id = " + std::to_string(kept)), start);
}

}  // namespace
}  // namespace vrk::test
