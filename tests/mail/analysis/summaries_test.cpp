// Summaries and model results: the key of a set of letters, the cache that a
// second summary replaces, and the reset that counts and clears all four kinds
// of model results together.
#include <gtest/gtest.h>

#include "core/mail/analysis/summaries.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;

namespace {

using Ids = std::vector<std::int64_t>;

// Checks how AI output about letters is keyed, cached and thrown away. A set of ids becomes a
// digest that does not depend on their order, and saving or reading a summary goes by the set, so
// any order of ids reaches the same row. The reset tests start from one seeded store and compare
// two things: the counts that the reset reports and the rows left in the tables afterwards.
// Reading both tells a dry run, a real reset and a rolled back one apart.
TEST(SummaryKey, IsTheDigestOfTheSortedIds) {
    struct Case {
        Ids ids;
        const char* digest;  // SHA-256 of the key text
    };
    // The order is numeric: sorted as text, 12 would come before 3 and the first digest would
    // differ. An empty set still has a key, the digest of the bare prefix.
    const Case cases[] = {
        {{12, 3, 7}, "9b6db9c872703577e09cec35aa172336150deb007df2c8f846c926fe6cfa8177"},  // v5:3,7,12
        {{7, 12, 3}, "9b6db9c872703577e09cec35aa172336150deb007df2c8f846c926fe6cfa8177"},
        {{}, "08ff2a07290b44114a3521b2272de7c86e9eafc0049667ae57f595b5e28fd341"},        // v5:
        {{10, -2}, "581e63ae42e0705141f6c2d4b9467ae49d43ec88f0b49e6556ea00124181e1ed"},  // v5:-2,10
    };
    for (const auto& c : cases) EXPECT_EQ(mail::summary_key(c.ids), c.digest);
    // Repeated ids are part of the set.
    EXPECT_NE(mail::summary_key(Ids{1, 1, 3}), mail::summary_key(Ids{1, 3}));
}

TEST(Summaries, SecondSummaryReplacesTheFirst) {
    test::MailStore mail;
    auto none = mail::summary(mail.store(), Ids{1, 2});
    // A set without a summary is a success holding an empty optional, not an error.
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(mail::save_summary(mail.store(), Ids{2, 1}, "Первая сводка", "", 100).ok());
    // The ids come in the other order than in the first save, so the replacement also depends on
    // the key ignoring order.
    ASSERT_TRUE(mail::save_summary(mail.store(), Ids{1, 2}, "Вторая сводка", "gpt", 200).ok());
    auto cached = mail::summary(mail.store(), Ids{2, 1});
    ASSERT_TRUE(cached.ok()) << cached.error().text();
    EXPECT_EQ(*cached, (mail::CachedSummary{"Вторая сводка", "gpt", 200}));
    // One row proves that the first summary was overwritten, not merely outranked by a newer one.
    EXPECT_EQ(test::scalar(mail.store(), "SELECT COUNT(*) FROM summaries"), 1);
}

class ModelResultsReset : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mail::save_summary(mail_.store(), Ids{1}, "s1", "m", 1).ok());
        ASSERT_TRUE(mail::save_summary(mail_.store(), Ids{2}, "s2", "m", 1).ok());
        // Of the five proposals only 'a' and 'b' may go: they come from the model and nobody has
        // answered them. The 'theme' row shares its table with the facts and shows that the
        // deletion goes by key prefix.
        mail_.exec(R"sql(
INSERT INTO settings (key, value) VALUES ('facts_ai:1', '{}'), ('facts_ai:2', '{}'), ('theme', 'dark');
INSERT INTO proposals (fingerprint, account_id, kind, quote, title, start, source, status, created_at) VALUES
    ('a', 'a1', 'deadline', '', 'новое', 0, 'model', 'new', 1),
    ('b', 'a1', 'deadline', '', 'истекло', 0, 'model', 'expired', 1),
    ('c', 'a1', 'deadline', '', 'принято', 0, 'model', 'accepted', 1),
    ('d', 'a1', 'deadline', '', 'отклонено', 0, 'model', 'declined', 1),
    ('e', 'a1', 'deadline', '', 'из чата', 0, 'chat', 'new', 1);
INSERT INTO analyzed (message_id, at) VALUES (1, 1), (2, 1), (3, 1);
)sql");
    }

    // Rows left, in the order of AiResultCounts, followed by the unrelated 'theme' setting, which
    // must stay at 1.
    std::vector<std::int64_t> left() {
        auto conn = mail_.store().lock();
        return {test::scalar(*conn, "SELECT COUNT(*) FROM summaries"),
                test::scalar(*conn, "SELECT COUNT(*) FROM settings WHERE key LIKE 'facts_ai:%'"),
                test::scalar(*conn, "SELECT COUNT(*) FROM proposals"),
                test::scalar(*conn, "SELECT COUNT(*) FROM analyzed"),
                test::scalar(*conn, "SELECT COUNT(*) FROM settings WHERE key = 'theme'")};
    }

    test::MailStore mail_;
};

TEST_F(ModelResultsReset, DryRunCountsAndKeepsEverything) {
    auto counts = mail::reset_ai_results(mail_.store(), true);
    ASSERT_TRUE(counts.ok()) << counts.error().text();
    // The third count is 2 although the table holds five proposals: it covers what a reset would
    // delete, not what is stored.
    EXPECT_EQ(*counts, (mail::AiResultCounts{2, 2, 2, 3}));
    EXPECT_EQ(left(), (std::vector<std::int64_t>{2, 2, 5, 3, 1}));
}

TEST_F(ModelResultsReset, ResetClearsAllFourKindsButAnsweredAndForeignProposals) {
    auto counts = mail::reset_ai_results(mail_.store(), false);
    ASSERT_TRUE(counts.ok()) << counts.error().text();
    EXPECT_EQ(*counts, (mail::AiResultCounts{2, 2, 2, 3}));
    // Three proposals remain, 5 - 2: the accepted one, the declined one and the one from the chat.
    EXPECT_EQ(left(), (std::vector<std::int64_t>{0, 0, 3, 0, 1}));
}

TEST_F(ModelResultsReset, FailingDeletionKeepsEverything) {
    // The last of the four deletions fails; the three before it are rolled back.
    mail_.exec("CREATE TRIGGER keep_marks BEFORE DELETE ON analyzed BEGIN SELECT RAISE(ABORT, 'нельзя'); END;");
    auto counts = mail::reset_ai_results(mail_.store(), false);
    ASSERT_FALSE(counts.ok());
    EXPECT_EQ(counts.error().kind(), CoreError::Kind::Storage);
    EXPECT_EQ(left(), (std::vector<std::int64_t>{2, 2, 5, 3, 1}));
}

}  // namespace
