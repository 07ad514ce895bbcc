// Proposal rows: the duplicate rule case by case, the event collision of timed
// meetings, renewal by fingerprint, the fingerprints of a model's finds, and the
// status changes.
#include <gtest/gtest.h>

#include "core/proposals/proposal_rows.hpp"
#include "core/proposals/save_proposal.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;
using proposals::ProposalSaveOutcome;
using Outcome = ProposalSaveOutcome::Kind;

namespace {

constexpr std::int64_t kDay = 86'400;
// A day number counted from 1970. Noon of it is 19700 * 86400 + 43200 = 1702123200, and dividing
// back by kDay gives 19700 again. kNow lies over a thousand days later, and saves are still
// expected to succeed, so a start in the past is no reason to refuse a proposal.
constexpr std::int64_t kBaseDay = 19'700;
constexpr std::int64_t kNoon = kBaseDay * kDay + 12 * 3600;
constexpr std::int64_t kNow = 1'800'000'000;

// Letters, digits and case agree; only the final punctuation differs.
constexpr const char* kStoredQuote = "Пришлите акт сверки за май до 15 числа.";
// The length limit is tested on the new quote as written, punctuation included, since the stored
// quote itself has only 39 characters. It counts characters, not bytes: Cyrillic letters take two
// bytes in UTF-8, so a byte count would let the 39-character quote through as well.
constexpr const char* kQuote40 = "Пришлите акт сверки за май до 15 числа!!";
constexpr const char* kQuote39 = "Пришлите акт сверки за май до 15 числа!";

// The defaults describe one complete proposal, so a test names only the columns its case is about.
// An empty message_id is stored as NULL, a find without a letter.
struct StoredProposal {
    std::string fingerprint;
    std::string account = "a1";
    std::optional<std::int64_t> message_id;
    std::string kind = "deadline";
    std::string title = "Подписать договор с Ромашкой";
    std::string quote = kStoredQuote;
    std::int64_t start = kNoon;
    std::string status = "new";
    std::string source = "model";
    std::string origin_ref;
};

class ProposalRows : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }
    test::MailStore& mail() { return mail_; }

    // Inserts by plain SQL, past the duplicate, event and fingerprint checks of save_proposal, so
    // a test can set up any status or clash. It returns the row id that a match is later compared
    // with.
    std::int64_t stored(const StoredProposal& p) {
        auto conn = store().lock();
        auto done = conn->execute(
            "INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, start, status, source, "
            "created_at, origin_ref) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10)",
            {p.fingerprint, p.account, p.message_id, p.kind, p.quote, p.title, p.start, p.status, p.source,
             p.origin_ref});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return conn->last_insert_rowid();
    }

    // The search runs on a connection the caller already holds, not on the store, so the helper
    // takes the lock itself and lets go of it on return.
    std::optional<proposals::ProposalMatch> duplicate(const proposals::ProposalLookup& lookup) {
        auto conn = store().lock();
        auto found = proposals::find_duplicate_proposal(*conn, lookup);
        EXPECT_TRUE(found.ok()) << found.error().text();
        return found.ok() ? *found : std::nullopt;
    }

    // Kind, title, account and start equal the defaults of StoredProposal, so a default row still
    // standing as "new" would make this a repeat. Tests that expect another outcome have to change
    // a field or clear the table first.
    proposals::NewProposal fresh(std::string fingerprint) {
        proposals::NewProposal p;
        p.account_id = "a1";
        p.fingerprint = std::move(fingerprint);
        p.source = "model";
        p.kind = "deadline";
        p.title = "Подписать договор с Ромашкой";
        p.start = kNoon;
        return p;
    }

    ProposalSaveOutcome save(const proposals::NewProposal& p, std::int64_t now = kNow) {
        auto outcome = proposals::save_proposal(store(), p, now);
        EXPECT_TRUE(outcome.ok()) << outcome.error().text();
        return outcome.ok() ? *outcome : ProposalSaveOutcome{};
    }

private:
    test::MailStore mail_;
};

// The day is a floor, not the truncation of C++ division: -1 / 86400 would give 0 and put the last
// second of 1969 into the first day of 1970. Likewise -86401 belongs to day -2.
TEST(ProposalDay, RoundsDownBefore1970) {
    EXPECT_EQ(proposals::proposal_day(0), 0);
    EXPECT_EQ(proposals::proposal_day(kDay - 1), 0);
    EXPECT_EQ(proposals::proposal_day(kDay), 1);
    EXPECT_EQ(proposals::proposal_day(-1), -1);
    EXPECT_EQ(proposals::proposal_day(-kDay), -1);
    EXPECT_EQ(proposals::proposal_day(-kDay - 1), -2);
}

// All cases meet the same stored deadline of day 19700, so 3 days apart means a lookup at 19703.
// Alike titles of one kind match up to 3 days either way. A quote of at least 40 characters
// matches across kinds up to 45 days, and a shorter one still helps near titles at 10 days. A
// different name, Васильком against Ромашкой, rules out a repeat even with the long quote on the
// same day.
TEST_F(ProposalRows, DuplicateRuleWeighsQuotesKindsDaysAndNames) {
    const std::int64_t stored_id = stored({.fingerprint = "stored"});
    struct Case {
        const char* what;
        const char* kind;
        const char* title;
        const char* quote;
        std::int64_t days_apart;
        bool repeats;
        const char* account = "a1";
    };
    const Case cases[] = {
        {"alike titles 3 days apart", "deadline", "Договор с Ромашкой подписать", "", 3, true},
        {"alike titles 3 days before", "deadline", "Договор с Ромашкой подписать", "", -3, true},
        {"alike titles 4 days apart", "deadline", "Договор с Ромашкой подписать", "", 4, false},
        {"same title 4 days apart", "deadline", "Подписать договор с Ромашкой", "", 4, false},
        {"40-character quote, other kind, 45 days", "meeting", "Созвон по акту", kQuote40, 45, true},
        {"40-character quote, 46 days", "meeting", "Созвон по акту", kQuote40, 46, false},
        {"39-character quote, other kind", "meeting", "Созвон по акту", kQuote39, 1, false},
        {"short quote and near titles, 10 days", "deadline", "Договор с Ромашкой подписать", kQuote39, 10, true},
        {"40-character quote, other names", "deadline", "Подписать договор с Васильком", kQuote40, 0, false},
        {"one shared title word only", "deadline", "Договор", "", 1, false},
        {"overlapping quote and title words", "deadline", "Договор", "Пришлите акт сверки до конца мая", 2, true},
        {"overlapping words 4 days apart", "deadline", "Договор", "Пришлите акт сверки до конца мая", 4, false},
        {"same title, meeting against deadline", "meeting", "Подписать договор с Ромашкой", "", 0, false},
        {"same title, other account", "deadline", "Подписать договор с Ромашкой", "", 0, false, "a2"},
    };
    for (const auto& c : cases) {
        // The fields are account, day, kind, title, quote and conversation. The conversation can
        // stay empty because the stored row is "new", a status that blocks whatever the thread.
        const auto match = duplicate({c.account, kBaseDay + c.days_apart, c.kind, c.title, c.quote, ""});
        EXPECT_EQ(match.has_value(), c.repeats) << c.what;
        if (match && c.repeats) {
            EXPECT_EQ(match->id, stored_id) << c.what;
            EXPECT_EQ(match->title, "Подписать договор с Ромашкой");
            EXPECT_EQ(match->status, "new");
        }
    }
}

// The stored row gets its conversation through message_id, which points to a letter in thread t1.
// A "new" proposal blocks from any thread, an accepted or declined one only from its own, and an
// expired or duplicate one not at all. An empty new thread does not count as the same
// conversation.
TEST_F(ProposalRows, AnsweredProposalsBlockOnlyTheirOwnConversation) {
    const std::int64_t letter = mail().add({.thread_key = "t1"});
    struct Case {
        const char* status;
        const char* new_thread;
        bool repeats;
    };
    const Case cases[] = {
        {"new", "", true},         {"new", "t2", true},     {"accepted", "t1", true}, {"declined", "t1", true},
        {"declined", "t2", false}, {"declined", "", false}, {"expired", "t1", false}, {"duplicate", "t1", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs the table to itself, since a "new" row left from an earlier one would
        // block the later cases that expect no repeat.
        mail().exec("DELETE FROM proposals");
        stored({.fingerprint = "p" + std::to_string(++n), .message_id = letter, .status = c.status});
        const auto match = duplicate({"a1", kBaseDay, "deadline", "Подписать договор с Ромашкой", "", c.new_thread});
        EXPECT_EQ(match.has_value(), c.repeats) << c.status << " against thread '" << c.new_thread << "'";
    }

    // A find outside mail is keyed by its source and origin reference.
    mail().exec("DELETE FROM proposals");
    stored({.fingerprint = "chat", .status = "accepted", .source = "chat", .origin_ref = "room7"});
    // The key is source, colon and origin_ref, here "chat:room7". The accepted row blocks that
    // room and leaves room8 free, just as threads do for mail.
    EXPECT_TRUE(duplicate({"a1", kBaseDay, "deadline", "Подписать договор с Ромашкой", "", "chat:room7"}));
    EXPECT_FALSE(duplicate({"a1", kBaseDay, "deadline", "Подписать договор с Ромашкой", "", "chat:room8"}));
}

// Both saves carry the fingerprint f1, yet the second answers Duplicate and not Known, so the
// duplicate rule is applied before the fingerprint is looked up. The caller gets id, title and
// status of the row already there.
TEST_F(ProposalRows, SavingTwiceAnswersTheFirstRowAsDuplicate) {
    auto p = fresh("f1");
    p.quote = kStoredQuote;
    EXPECT_EQ(save(p).kind, Outcome::Saved);
    const std::int64_t first = test::scalar(store(), "SELECT id FROM proposals WHERE fingerprint = 'f1'");
    const auto again = save(p);
    ASSERT_EQ(again.kind, Outcome::Duplicate);
    EXPECT_EQ(again.duplicate_of, (proposals::ProposalMatch{first, p.title, "new"}));
    EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM proposals"), 1);
}

// The reach is 1200 seconds on either side with the edge included: an event at 09:40 takes the
// time of a 10:00 meeting, one at 09:39:59 does not. Only a proposal of kind "meeting" with a set
// time is checked, and a cancelled event does not count.
TEST_F(ProposalRows, TimedMeetingGivesWayToAnEventWithinTwentyMinutes) {
    const std::int64_t ten = kBaseDay * kDay + 10 * 3600;
    struct Case {
        const char* what;
        std::int64_t event_start;
        const char* event_status;
        const char* kind;
        bool has_time;
        Outcome outcome;
    };
    const Case cases[] = {
        {"event at 09:40", ten - 1200, "confirmed", "meeting", true, Outcome::TimeTaken},
        {"event at 10:20", ten + 1200, "confirmed", "meeting", true, Outcome::TimeTaken},
        {"event at 09:39:59", ten - 1201, "confirmed", "meeting", true, Outcome::Saved},
        {"cancelled event at 10:00", ten, "cancelled", "meeting", true, Outcome::Saved},
        {"untimed meeting", ten, "confirmed", "meeting", false, Outcome::Saved},
        {"timed deadline", ten, "confirmed", "deadline", true, Outcome::Saved},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Both tables are emptied because every case saves the same title on the same day and
        // would otherwise be a repeat of the previous one. The events go too, so that only the
        // case's own event can collide.
        mail().exec("DELETE FROM proposals; DELETE FROM events;");
        {
            // The inner block releases the connection before save works on the same store.
            auto conn = store().lock();
            // Another account's hidden event counts all the same.
            ASSERT_TRUE(conn->execute("INSERT INTO events (account_id, uid, data, start, end_at, status, hidden) "
                                      "VALUES ('other', 'e1', '{}', ?1, ?1 + 3600, ?2, 1)",
                                      {c.event_start, c.event_status})
                            .ok());
        }
        auto p = fresh("m" + std::to_string(++n));
        p.kind = c.kind;
        p.has_time = c.has_time;
        p.start = ten;
        EXPECT_EQ(save(p).kind, c.outcome) << c.what;
        // A meeting whose time is taken leaves no row behind; the refusal is reported through the
        // outcome alone.
        EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM proposals"), c.outcome == Outcome::Saved ? 1 : 0)
            << c.what;
    }
}

// The seeded values and those of the find differ column by column, so the final row shows for each
// column which side won.
TEST_F(ProposalRows, ExpiredFingerprintIsRenewedAsNew) {
    mail().exec(
        "INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, start, has_time, who, source, "
        "status, created_at, dated, origin_ref, origin_title, origin_msg) VALUES ('fp', 'a1', 9, 'deadline', "
        "'старая цитата', 'Старое название', 100, 0, 'Пётр', 'chat', 'expired', 1, 0, 'room1', 'Комната', 'старое')");
    // The find comes from account a2 while the row belongs to a1, so the fingerprint is matched
    // across accounts. Neither message_id nor origin_title is set on the find, and the row still
    // has 9 and "Комната" afterwards: the renewal does not blank them.
    auto p = fresh("fp");
    p.account_id = "a2";
    p.kind = "meeting";
    p.source = "model";
    p.title = "Новое название";
    p.quote = "новая цитата";
    p.has_time = true;
    p.who = "Анна";
    p.dated = true;
    p.origin_ref = "room2";
    p.origin_msg = "новое";
    // A now of 5000 is far from the stored created_at of 1, which makes it visible that the
    // renewal restarts the row's age.
    EXPECT_EQ(save(p, 5000).kind, Outcome::Saved);

    auto conn = store().lock();
    auto row = conn->query_row(
        "SELECT status, title, quote, start, has_time, who, dated, created_at, origin_msg, account_id, kind, source, "
        "origin_ref, origin_title, message_id FROM proposals WHERE fingerprint = 'fp'",
        {}, [](const store::Row& r) {
            return std::vector<std::string>{r.text(0),
                                            r.text(1),
                                            r.text(2),
                                            std::to_string(r.integer(3)),
                                            std::to_string(r.integer(4)),
                                            r.text(5),
                                            std::to_string(r.integer(6)),
                                            std::to_string(r.integer(7)),
                                            r.text(8),
                                            r.text(9),
                                            r.text(10),
                                            r.text(11),
                                            r.text(12),
                                            r.text(13),
                                            std::to_string(r.integer(14))};
        });
    ASSERT_TRUE(row.ok()) << row.error().text();
    // Fresh values from the find; where it belongs and where it came from stay.
    EXPECT_EQ(*row,
              (std::vector<std::string>{"new", "Новое название", "новая цитата", std::to_string(kNoon), "1", "Анна",
                                        "1", "5000", "новое", "a1", "deadline", "chat", "room1", "Комната", "9"}));
    // One row in total means the expired one was updated in place, not joined by a second.
    EXPECT_EQ(test::scalar(*conn, "SELECT COUNT(*) FROM proposals"), 1);
}

// With a different account and title the duplicate rule finds nothing, so the save gets as far as
// the fingerprint. Any status tried here, "new" included, gives Known and leaves the stored row as
// it was; of the statuses tested, only "expired" leads to a renewal.
TEST_F(ProposalRows, AnsweredFingerprintIsKnown) {
    for (const char* status : {"accepted", "declined", "new"}) {
        mail().exec("DELETE FROM proposals");
        // Another title and another account's row: only the fingerprint matches.
        stored({.fingerprint = "fp", .account = "a2", .title = "Совсем другое", .status = status});
        EXPECT_EQ(save(fresh("fp")).kind, Outcome::Known) << status;
        EXPECT_EQ(test::scalar(store(), "SELECT COUNT(*) FROM proposals WHERE title = 'Совсем другое'"), 1);
    }
}

// The fingerprint is letter id, "m", kind and day. For a letter with id 1, a start of 86399 gives
// "1:m:request:0" and 86400 gives "1:m:request:1". Two starts on one day thus share a fingerprint,
// and a start of -1 falls on day -1, as in proposal_day.
TEST_F(ProposalRows, ModelFindsAreFingerprintedByLetterKindAndDay) {
    const std::int64_t letter = mail().add({.thread_key = "t-42"});
    struct Case {
        std::int64_t start;
        const char* fingerprint_tail;
    };
    const Case cases[] = {
        {0, ":m:request:0"}, {kDay - 1, ":m:request:0"}, {kDay, ":m:request:1"}, {-1, ":m:request:-1"}};
    for (const auto& c : cases) {
        // The starts lie within three days of each other under one title, so without clearing the
        // table the later finds would be repeats.
        mail().exec("DELETE FROM proposals");
        proposals::LetterFind find{letter, "request", "Прислать акт", "", c.start, true, "Иван", true};
        auto outcome = proposals::save_model_proposal(store(), "a1", find, kNow);
        ASSERT_TRUE(outcome.ok()) << outcome.error().text();
        EXPECT_EQ(outcome->kind, Outcome::Saved);
        auto conn = store().lock();
        EXPECT_EQ(test::scalar<std::string>(*conn, "SELECT fingerprint FROM proposals"),
                  std::to_string(letter) + c.fingerprint_tail);
        // The concatenation checks four columns at once: source "model", has_time 1, dated 1 and
        // then the letter id.
        EXPECT_EQ(test::scalar<std::string>(*conn, "SELECT source || has_time || dated || message_id FROM proposals"),
                  "model11" + std::to_string(letter));
    }

    // The letter's conversation travels with the find: a declined find of the same
    // thread blocks it, and a letter that is not stored still gets its find saved.
    mail().exec("UPDATE proposals SET status = 'declined', fingerprint = 'old'");
    // The remaining row comes from the last case, day -1, one day from this find. Its fingerprint
    // was changed to 'old', so only the title and the shared thread t-42 can lead to Duplicate.
    proposals::LetterFind again{letter, "request", "Прислать акт", "", 0, true, "Иван", true};
    auto blocked = proposals::save_model_proposal(store(), "a1", again, kNow);
    ASSERT_TRUE(blocked.ok());
    EXPECT_EQ(blocked->kind, Outcome::Duplicate);
    // Letter 999 has no row and therefore no conversation, so the declined proposal does not block
    // it although title and day are the same.
    proposals::LetterFind orphan{999, "request", "Прислать акт", "", 0, true, "Иван", true};
    auto saved = proposals::save_model_proposal(store(), "a1", orphan, kNow);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->kind, Outcome::Saved);
}

// A find from a letter's document has "doc" in its fingerprint and the title after the day, so
// several finds of one kind and day in one letter stay apart. The title is cut down to lowercase
// letters and digits: "Акт сверки — 2024!" becomes "актсверки2024".
TEST_F(ProposalRows, DocumentFindsKeyTheirTitle) {
    const std::int64_t start = kBaseDay * kDay + 3600;
    const auto day = std::to_string(kBaseDay);
    auto outcome = proposals::save_letter_doc_proposal(store(), "a1", 77, "deadline", "Акт сверки — 2024!", "", start,
                                                       true, "", kNow);
    ASSERT_TRUE(outcome.ok()) << outcome.error().text();
    EXPECT_EQ(outcome->kind, Outcome::Saved);
    // A title of punctuation alone leaves the last part empty, and the find is saved all the same.
    // The shift of 40 days gives day 19740, well away from the first find.
    auto untitled = proposals::save_letter_doc_proposal(store(), "a1", 77, "deadline", "— !", "", start + 40 * kDay,
                                                        false, "", kNow);
    ASSERT_TRUE(untitled.ok()) << untitled.error().text();
    // Sixty letters are longer than the key takes; the fingerprint ends in the first 48 of them,
    // lowercased.
    const std::string long_title(60, 'Z');
    auto lengthy = proposals::save_letter_doc_proposal(store(), "a1", 77, "promise_mine", long_title, "",
                                                       start - 40 * kDay, false, "", kNow);
    ASSERT_TRUE(lengthy.ok()) << lengthy.error().text();

    auto conn = store().lock();
    auto rows = store::collect_string_rows(*conn, "SELECT fingerprint || '|' || has_time FROM proposals ORDER BY id");
    ASSERT_TRUE(rows.ok());
    // has_time is 0 in all three rows, although the starts fall at 01:00 and the first call passes
    // true as its flag. Ordering by id keeps the rows in the order they were saved.
    EXPECT_EQ(*rows, (std::vector<std::string>{
                         "77:doc:deadline:" + day + ":актсверки2024|0",
                         "77:doc:deadline:" + std::to_string(kBaseDay + 40) + ":|0",
                         "77:doc:promise_mine:" + std::to_string(kBaseDay - 40) + ":" + std::string(48, 'z') + "|0",
                     }));
}

// The decline comes before the expiry, and the order matters: row "a" is no longer "new" by then
// and keeps "declined". Only "b" expires, and the accepted "c" is left alone.
TEST_F(ProposalRows, DeclineAndExpire) {
    const std::int64_t a = stored({.fingerprint = "a"});
    stored({.fingerprint = "b", .title = "Другое"});
    stored({.fingerprint = "c", .title = "Третье", .status = "accepted"});
    mail().exec("INSERT INTO analyzed (message_id, at) VALUES (1, 1), (2, 2)");

    ASSERT_TRUE(proposals::decline_proposal(store(), a).ok());
    // Declining an id that does not exist succeeds and changes nothing.
    ASSERT_TRUE(proposals::decline_proposal(store(), 12345).ok());
    ASSERT_TRUE(proposals::expire_new_proposals(store()).ok());

    auto conn = store().lock();
    auto statuses = store::collect_string_rows(*conn, "SELECT status FROM proposals ORDER BY fingerprint");
    ASSERT_TRUE(statuses.ok());
    EXPECT_EQ(*statuses, (std::vector<std::string>{"declined", "expired", "accepted"}));
    // Afterwards the analyzed table is empty too, so none of the letters is marked as analyzed any
    // more.
    EXPECT_EQ(test::scalar(*conn, "SELECT COUNT(*) FROM analyzed"), 0);
}

}  // namespace
