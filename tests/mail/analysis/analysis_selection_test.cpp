// The letters handed to the model: one per thread (its newest letter), only
// letters that ask for something or name a coming commitment, never
// newsletters, calendar notices, letters being moved or letters outside inbox
// and sent; rejected letters are remembered; classing runs in batches.
#include <gtest/gtest.h>

#include <vector>

#include "core/mail/analysis/analysis_selection.hpp"
#include "tests/analysis/analysis_store.hpp"

using namespace vrk;
using test::kDay;
using test::kNow;
using test::Letter;
using Ids = std::vector<std::int64_t>;

namespace {

// Seeds letters into a test store and checks which ids come out of selection, then checks the
// classing and the analysed marks that selection rests on. A letter passes class, folder, age and
// text tests, and the newest letter of its thread then stands for the whole thread. Rejected ids
// gather in a skip list that later selections in the same test consult. Unclassified letters are
// classed before the choice is made, and a mark set by mark_analyzed takes a thread out of later
// results.
constexpr const char* kRequest = "Добрый день! Просим прислать подписанный договор.";
constexpr const char* kThanks = "Спасибо, получили документы.";

class LettersToAnalyze : public test::AnalysisStore {
protected:
    // A failed query is recorded as a test failure and gives an empty list, so a test that expects
    // no letters cannot pass because of an error. The error text is streamed only when the check
    // fails, when there is an error to read.
    Ids select(std::uint32_t limit = 1000, bool take_all_recent = false) {
        auto ids = mail::letters_to_analyze(store(), skipped_, 3, limit, take_all_recent, kNow);
        EXPECT_TRUE(ids.ok()) << ids.error().text();
        return ids.ok() ? *ids : Ids{};
    }

    // Without a thread key the letter stands alone. The defaults describe a person's letter in the
    // inbox, so a test names only what differs.
    std::int64_t letter(std::string body, std::int64_t date, std::optional<std::string> thread = std::nullopt,
                        std::string role = "inbox", std::string cls = "person") {
        Letter l;
        l.body = std::move(body);
        l.date = date;
        l.thread_key = std::move(thread);
        l.role = std::move(role);
        l.cls = std::move(cls);
        // The test reads l.role because the parameter has already been moved from. A sent letter
        // has to come from the user's own address.
        if (l.role == "sent") l.from_addr = "me@corp.ru";
        return add(l);
    }

    // Kept between select() calls of one test, which lets a test look at what was rejected; the
    // next test starts with a fresh fixture and an empty list.
    mail::SkippedLetters skipped_;
};

TEST_F(LettersToAnalyze, AThreadGivesItsNewestLetterOnceEvenWhenThatIsTheUsersReply) {
    letter(kRequest, kNow - 2 * kDay, "t1");
    letter("Повторно просим прислать договор.", kNow - kDay, "t1");
    // The reply itself asks for nothing. It is expected because it is the newest letter of a
    // thread whose earlier letters do ask.
    const auto reply = letter(kThanks, kNow - 3600, "t1", "sent");
    EXPECT_EQ(select(), Ids{reply});
}

// The older request is still unmarked, yet it must not step in for the analysed newest letter, or
// a finished thread would come back through its earlier letters.
TEST_F(LettersToAnalyze, AThreadWhoseNewestLetterIsAnalysedGivesNothing) {
    letter(kRequest, kNow - 2 * kDay, "t1");
    const auto newest = letter(kRequest, kNow - kDay, "t1");
    ASSERT_TRUE(mail::mark_analyzed(store(), newest, kNow).ok());
    EXPECT_TRUE(select().empty());
}

// A notification passes only with billing text, so the tariff warning is chosen and the parcel
// notice is not. The invitation asks for a confirmation but is a calendar notice. Both rejected
// letters are remembered, whereas the newsletter is left out before its text is looked at.
TEST_F(LettersToAnalyze, ClassAndCalendarTestsRejectAndRememberTheLetter) {
    const auto billing = letter("Ваш тариф будет отключён из-за задолженности.", kNow - 3600, {}, "inbox",
                                "notification");
    const auto parcel = letter("Ваш заказ передан в службу доставки.", kNow - 7200, {}, "inbox", "notification");
    const auto invite = letter("Приглашение на встречу. Прошу подтвердить участие.", kNow - 9000);
    const auto digest = letter(kRequest, kNow - 10000, {}, "inbox", "newsletter");

    EXPECT_EQ(select(), Ids{billing});
    EXPECT_TRUE(skipped_.contains(parcel));
    EXPECT_TRUE(skipped_.contains(invite));
    EXPECT_FALSE(skipped_.contains(digest));  // never a candidate, never read
    EXPECT_FALSE(skipped_.contains(billing));
}

TEST_F(LettersToAnalyze, TakingAllRecentLettersLooksAgainAtRejectedOnes) {
    const auto id = letter(kThanks, kNow - kDay);
    EXPECT_TRUE(select().empty());
    EXPECT_TRUE(skipped_.contains(id));

    // The remembered rejection holds even once the text would pass.
    exec("UPDATE messages SET body_text = 'Просим прислать договор.' WHERE id = " + std::to_string(id));
    EXPECT_TRUE(select().empty());
    // The body already reads as a request by now, so this shows that the flag sets the remembered
    // rejection aside; it does not show that the text test is skipped.
    EXPECT_EQ(select(15, true), Ids{id});
}

// A plain request is enough for a recent letter but not for one 200 days old, which needs a date
// still ahead of kNow. A letter 365 days old is out even with such a date.
TEST_F(LettersToAnalyze, AnOldLetterCountsOnlyWithACommitmentStillAhead) {
    const std::int64_t old = kNow - 200 * kDay;
    const auto ahead = letter("Встреча назначена на 20 июня 2024 года.", old);
    letter("Встреча прошла 20 ноября 2023 года, спасибо.", old - 10);
    letter(kRequest, old - 20);
    letter("Встреча назначена на 20 июня 2024 года.", kNow - 365 * kDay);  // a year back: no candidate
    EXPECT_EQ(select(), Ids{ahead});
}

TEST_F(LettersToAnalyze, OnlyInboxAndSentLettersNotBeingMovedAreCandidates) {
    const auto kept = letter(kRequest, kNow - 100);
    // These are newer than the kept letter, so any of them that slipped in would show in the
    // result.
    for (const char* role : {"trash", "junk", "archive", "shared:box@corp.ru"}) letter(kRequest, kNow - 50, {}, role);
    Letter moving;
    moving.body = kRequest;
    moving.pending = "trash";
    add(moving);
    EXPECT_EQ(select(), Ids{kept});
}

// Folders that give no candidates may still matter for finding a thread's newest letter. Trash,
// shared boxes and letters being moved are passed over, so the request stays the newest visible
// one.
TEST_F(LettersToAnalyze, TheNewestLetterOfAThreadIsLookedForOutsideHiddenFolders) {
    const auto taken = letter(kRequest, kNow - 3 * 3600, "t1");
    letter(kThanks, kNow - 2 * 3600, "t1", "trash");
    letter(kThanks, kNow - 2 * 3600, "t1", "shared:box@corp.ru");
    Letter moving;
    moving.body = kThanks;
    moving.thread_key = "t1";
    moving.date = kNow - 1800;
    moving.pending = "archive";
    add(moving);
    EXPECT_EQ(select(), Ids{taken});

    // The archive is not hidden: this letter could not be a candidate by itself, but as the newest
    // of the thread it replaces the inbox request.
    const auto archived = letter(kThanks, kNow - 600, "t1", "archive");
    EXPECT_EQ(select(), Ids{archived});
}

TEST_F(LettersToAnalyze, LettersWithoutThreadKeyStandAloneAndTheLimitCuts) {
    const auto a = letter(kRequest, kNow - 100);
    const auto b = letter(kRequest, kNow - 200);
    letter(kRequest, kNow - 300);
    // Newest first, so a limit of 2 keeps the letters 100 and 200 seconds old and drops the one
    // 300 seconds old.
    EXPECT_EQ(select(2), (Ids{a, b}));
    EXPECT_TRUE(select(0).empty());
}

TEST_F(LettersToAnalyze, UnclassifiedLettersAreClassedFirst) {
    Letter mailing;
    // The request alone would pass the text test; only the unsubscribe line makes this a
    // newsletter, so an empty result means classing ran before selection.
    mailing.body = std::string(kRequest) + "\nЧтобы отписаться от рассылки, нажмите здесь.";
    mailing.cls = "";
    add(mailing);
    EXPECT_TRUE(select().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE class = 'newsletter'"), 1);
}

// An empty class is treated like a person's letter, so a letter not yet classed is not held back
// by this test.
TEST(ClassAllowsAnalysis, NewslettersNeverNotificationsOnlyWhenBilling) {
    struct Case {
        const char* cls;
        const char* text;
        bool allowed;
    } cases[] = {
        {"newsletter", "Ваш тариф будет отключён", false},
        {"notification", "Ваш тариф будет отключён", true},
        {"notification", "Заказ доставлен", false},
        {"person", "Заказ доставлен", true},
        {"", "Заказ доставлен", true},
    };
    for (const auto& c : cases) EXPECT_EQ(mail::class_allows_analysis(c.cls, c.text), c.allowed) << c.cls << c.text;
}

class Classing : public test::AnalysisStore {
protected:
    // The values are joined into the SQL text as they are, so callers must pass strings without
    // quotes.
    void proposal(const std::string& fingerprint, std::int64_t letter, const std::string& status) {
        exec("INSERT INTO proposals (fingerprint, account_id, message_id, kind, quote, title, start, status, created_at) "
             "VALUES ('" + fingerprint + "', 'a1', " + std::to_string(letter) + ", 'meeting', '', '', 0, '" + status +
             "', 0)");
    }
};

TEST_F(Classing, EveryUnclassifiedLetterIsClassedInBatches) {
    // One statement makes 1200 letters. Odd i gets the unsubscribe text and even i a greeting,
    // which gives the 600 newsletters expected below.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
         "INSERT INTO messages (account_id, mailbox_id, uid, from_addr, date, body_text, class) "
         "SELECT 'a1', " + std::to_string(mailbox("a1", "inbox")) +
         ", i, 'client@partner.ru', i, CASE WHEN i % 2 THEN 'Отписаться от рассылки' ELSE 'Привет' END, '' FROM n");
    // The smallest id belongs to i = 1, an odd row and so a newsletter to be.
    const auto digest = count("SELECT MIN(id) FROM messages");
    proposal("p-new", digest, "new");
    proposal("p-accepted", digest, "accepted");

    auto classed = mail::classify_unclassified(store());
    ASSERT_TRUE(classed.ok()) << classed.error().text();
    EXPECT_EQ(*classed, 1200u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE class = ''"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE class = 'newsletter'"), 600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM proposals"), 1);  // only the open one of a newsletter goes

    // A second run finds no empty class left, so repeating the call changes nothing.
    auto again = mail::classify_unclassified(store());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
}

// The open proposal of a newsletter stays when no letter was classed in this call; in the test
// above the same kind of proposal goes because letters were.
TEST_F(Classing, NothingToClassLeavesProposalsAlone) {
    Letter digest;
    digest.cls = "newsletter";
    proposal("p-new", add(digest), "new");
    auto classed = mail::classify_unclassified(store());
    ASSERT_TRUE(classed.ok());
    EXPECT_EQ(*classed, 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM proposals"), 1);
}

// No letter with id 7 is added, so a mark does not need its message to exist. Marking again at 200
// replaces the time 100 and does not fail on the duplicate.
TEST_F(Classing, AnalysedMarksAreKeptPerLetterAndMoveOnRemarking) {
    auto before = mail::is_analyzed(store(), 7);
    ASSERT_TRUE(before.ok());
    EXPECT_FALSE(*before);
    ASSERT_TRUE(mail::mark_analyzed(store(), 7, 100).ok());
    ASSERT_TRUE(mail::mark_analyzed(store(), 7, 200).ok());
    EXPECT_TRUE(*mail::is_analyzed(store(), 7));
    EXPECT_EQ(count("SELECT at FROM analyzed WHERE message_id = 7"), 200);
}

}  // namespace
