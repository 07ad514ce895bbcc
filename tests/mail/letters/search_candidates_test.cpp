// Search by meaning: the word query, scoring with the word lift and the bulk
// penalty, the floor, one letter per thread, the folders in scope, and the
// writes and reads that feed the semantic index.
#include <gtest/gtest.h>

#include "core/mail/letters/search_candidates.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;

namespace {

// With a single element of 1.0, the dot product of the query and a stored vector is simply the
// first element of that vector, so tests can choose scores directly.
const std::vector<float> kQuery = {1.0f};

// Googletest builds a new fixture object for each test, so every test starts with its own mail
// store and no letters from the others.
class SearchCandidates : public ::testing::Test {
protected:
    store::Store& store() { return mail_.store(); }

    // A letter whose vector scores `score` against kQuery.
    std::int64_t letter(float score, test::SeedLetter seed = {}) {
        const std::int64_t id = mail_.add(seed);
        // The second element, 0.5, has no counterpart in the query and must not affect the score:
        // 0.9 stored gives 0.9 * 1.0 = 0.9.
        EXPECT_TRUE(mail::save_embeddings(store(), {{id, {score, 0.5f}}}).ok());
        return id;
    }

    // Keeps the order of the result, best first, along with the scores. A failed search is
    // reported and gives an empty list.
    std::vector<std::pair<std::int64_t, float>> found(std::string_view text = "", mail::CandidateScope scope = {},
                                                      std::size_t limit = 25) {
        auto result = mail::search_candidates(store(), kQuery, text, scope, limit);
        EXPECT_TRUE(result.ok()) << result.error().text();
        std::vector<std::pair<std::int64_t, float>> out;
        if (result.ok())
            for (const auto& l : *result) out.emplace_back(l.summary.id, l.score);
        return out;
    }

    std::vector<std::int64_t> found_ids(std::string_view text = "", mail::CandidateScope scope = {},
                                        std::size_t limit = 25) {
        std::vector<std::int64_t> ids;
        for (const auto& [id, score] : found(text, scope, limit)) ids.push_back(id);
        return ids;
    }

    test::MailStore mail_;
};

TEST(SearchWordQuery, StemsLongWordsThatAreNotStopWords) {
    // "Когда" and "по" are dropped, and the other words are cut to a prefix: "придут" to 4
    // letters, "документы" to 6, "договору" to 5. The star makes each a prefix match, so other
    // case endings are found, and OR lets one word suffice.
    EXPECT_EQ(mail::search_word_query("Когда придут документы по договору?"), R"("прид"* OR "докуме"* OR "догов"*)");
    EXPECT_EQ(mail::search_word_query("ПОКАЖИ письма от Ивана"), R"("иван"*)");
    // When no word is usable the result is an empty string, which a caller has to treat as no word
    // search.
    EXPECT_EQ(mail::search_word_query("кто и где? до 12"), "");
    EXPECT_EQ(mail::search_word_query(""), "");
}

TEST(StoredVectors, DotProductOverTheElementsBothHave) {
    struct Case {
        std::vector<float> query;
        std::vector<float> stored;
        std::size_t extra_bytes;  // trailing bytes that make no whole float
        float product;
    };
    // The shorter vector sets the length: {1,2,3} with {2} gives 1 * 2 = 2, and three stray bytes
    // after it change nothing. An empty side gives 0, and the last case cancels out: -0.5 * 2 + 4
    // * 0.25 = 0.
    const Case cases[] = {
        {{1, 2, 3}, {1, 1, 1}, 0, 6}, {{1, 2}, {1, 1, 1}, 0, 3}, {{1, 2, 3}, {2}, 0, 2},         {{1, 2, 3}, {2}, 3, 2},
        {{}, {1, 1}, 0, 0},           {{1, 2}, {}, 3, 0},        {{-0.5f, 4}, {2, 0.25f}, 0, 0},
    };
    for (const auto& c : cases) {
        store::Blob stored = mail::pack_vector(c.stored);
        ASSERT_EQ(stored.size(), c.stored.size() * 4);
        // The tail is filled with a non-zero byte so that reading it as part of a float would
        // disturb the product.
        stored.resize(stored.size() + c.extra_bytes, 0xAB);
        EXPECT_FLOAT_EQ(mail::stored_dot_product(c.query, stored), c.product);
    }
    // Little-endian IEEE-754: 1.0f is 00 00 80 3F.
    EXPECT_EQ(mail::pack_vector(std::vector<float>{1.0f}), (store::Blob{0x00, 0x00, 0x80, 0x3F}));
}

TEST_F(SearchCandidates, WordMatchesLiftAndBulkSendersSink) {
    // The raw scores are chosen so that lift and penalty, 0.03 each, change the ranking: the match
    // rises from 0.90 to 0.93 and the bulk letter sinks from 0.95 to 0.92, with 0.915 unchanged.
    // For the bulk letter that matches, the two cancel and 0.91 stays. The senders differ in case
    // to show that case does not matter.
    const auto plain = letter(0.915f);
    const auto matching = letter(0.90f, {.subject = "Договор поставки"});
    const auto bulk = letter(0.95f, {.from_addr = "NoReply@Shop.ru"});
    const auto bulk_matching = letter(0.91f, {.from_addr = "noreply@shop.ru", .body = "по договору"});

    const auto scored = found("договор");
    ASSERT_EQ(scored.size(), 4u);
    EXPECT_EQ(scored[0].first, matching);
    EXPECT_FLOAT_EQ(scored[0].second, 0.93f);
    EXPECT_EQ(scored[1].first, bulk);
    EXPECT_FLOAT_EQ(scored[1].second, 0.92f);
    EXPECT_EQ(scored[2].first, plain);
    EXPECT_FLOAT_EQ(scored[2].second, 0.915f);
    EXPECT_EQ(scored[3].first, bulk_matching);
    EXPECT_FLOAT_EQ(scored[3].second, 0.91f);

    // Without a usable word nothing is lifted: only vectors and senders count.
    EXPECT_EQ(found_ids("где он?"), (std::vector<std::int64_t>{bulk, plain, matching, bulk_matching}));
}

TEST_F(SearchCandidates, FloorFollowsTheBestScore) {
    struct Case {
        std::vector<float> scores;
        std::size_t kept;
    };
    // The floor moves with the best score but has a lower limit. A best of 0.95 keeps 0.91 and
    // drops 0.89; a best of 0.82 keeps 0.805 and drops 0.79. When the best is only 0.79, nothing
    // is returned, although it is the closest letter there is.
    const Case cases[] = {
        {{0.95f, 0.91f, 0.89f}, 2},   // floor 0.9
        {{0.82f, 0.805f, 0.79f}, 2},  // floor 0.8
        {{0.79f, 0.5f}, 0},
    };
    for (const auto& c : cases) {
        // Letters of the previous case have to go first, or their higher scores would set the
        // floor for this one.
        mail_.exec("DELETE FROM messages");
        for (float s : c.scores) letter(s);
        EXPECT_EQ(found().size(), c.kept) << c.scores.front();
    }
    mail_.exec("DELETE FROM messages");
    EXPECT_TRUE(found().empty());
}

TEST_F(SearchCandidates, OneLetterPerThreadUpToTheLimit) {
    // Two letters share t1 and only the better one may appear. The loose letters have no thread
    // key, and each counts as a thread of its own.
    const auto best = letter(0.99f, {.thread_key = "t1"});
    letter(0.98f, {.thread_key = "t1"});
    const auto loose1 = letter(0.97f);
    const auto loose2 = letter(0.96f);
    const auto other = letter(0.95f, {.thread_key = "t2"});
    EXPECT_EQ(found_ids(), (std::vector<std::int64_t>{best, loose1, loose2, other}));
    EXPECT_EQ(found_ids("", {}, 2), (std::vector<std::int64_t>{best, loose1}));
    EXPECT_TRUE(found_ids("", {}, 0).empty());

    // A letter that cannot be loaded is passed over, does not count towards the
    // limit, and still takes its thread.
    mail_.add_alert(best, "open", "не json");
    // The alert text makes the top letter unreadable. Its thread mate at 0.98 does not take its
    // place, and both places go to the next threads.
    EXPECT_EQ(found_ids("", {}, 2), (std::vector<std::int64_t>{loose1, loose2}));
}

TEST_F(SearchCandidates, ScopeLeavesOutTrashJunkSharedAndMovingLetters) {
    // Equal scores keep the floor out of play, so only the scope decides what is found.
    const auto inbox = letter(0.99f);
    const auto archive = letter(0.99f, {.role = "archive"});
    letter(0.99f, {.role = "trash"});
    letter(0.99f, {.role = "junk"});
    const auto shared = letter(0.99f, {.role = "shared:box@corp.ru"});
    letter(0.99f, {.pending = "trash"});
    const auto elsewhere = letter(0.99f, {.account = "a2"});

    // With equal scores the order is not part of what is tested, so the ids are sorted; they were
    // handed out in the order of adding.
    auto sorted = [](std::vector<std::int64_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(sorted(found_ids()), (std::vector<std::int64_t>{inbox, archive, elsewhere}));
    EXPECT_EQ(sorted(found_ids("", {.account_id = "a1"})), (std::vector<std::int64_t>{inbox, archive}));
    // A shared mailbox is left out by default but can be searched by naming its role. Trash stays
    // out even when it is named.
    EXPECT_EQ(found_ids("", {.role = "shared:box@corp.ru"}), (std::vector<std::int64_t>{shared}));
    EXPECT_EQ(found_ids("", {.account_id = "a1", .role = "archive"}), (std::vector<std::int64_t>{archive}));
    EXPECT_TRUE(found_ids("", {.role = "trash"}).empty());
}

TEST_F(SearchCandidates, EmbeddingsAreSavedAllOrNothing) {
    const auto a = mail_.add({});
    const auto b = mail_.add({});
    ASSERT_TRUE(mail::save_embeddings(store(), {{a, {0.1f}}}).ok());
    // Saving again replaces the vector of the first letter: two floats of 4 bytes make the 8 bytes
    // read back.
    ASSERT_TRUE(mail::save_embeddings(store(), {{a, {0.2f, 0.3f}}, {b, {0.4f}}}).ok());
    EXPECT_EQ(test::scalar(store(), "SELECT length(vec) FROM embeddings WHERE message_id = " + std::to_string(a)), 8);

    // No letter has the id 99999, so the second entry fails. The first is valid and would shrink
    // the vector to 4 bytes; finding 8 afterwards proves that it was undone as well.
    auto failed = mail::save_embeddings(store(), {{a, {0.9f}}, {99999, {0.9f}}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), CoreError::Kind::Storage);
    EXPECT_EQ(test::scalar(store(), "SELECT length(vec) FROM embeddings WHERE message_id = " + std::to_string(a)), 8);

    // One more letter without a vector makes the two counts differ: 2 letters with vectors out of
    // 3.
    mail_.add({});
    auto counts = mail::embedding_counts(store());
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(*counts, (mail::EmbeddingCounts{2, 3}));
}

// Each letter is named by its subject, its sender and its own words, without
// the history it quotes.
TEST_F(SearchCandidates, BriefNamesTheNewestLettersWithoutVectors) {
    const auto old_one =
        mail_.add({.from_name = "Анна", .subject = "Отчёт", .body = "Текст\n> старая цитата", .date = 100});
    // Trash and letters on the move are included here, although a search by meaning leaves them
    // out.
    const auto trashed = mail_.add({.role = "trash", .from_addr = "b@x.ru", .subject = "Счёт", .date = 300});
    const auto moving = mail_.add({.subject = "Перенос", .date = 200, .pending = "archive"});
    // The newest letter already has a vector, so it must be missing from the brief even though its
    // date would put it first.
    const auto embedded = mail_.add({.date = 400});
    ASSERT_TRUE(mail::save_embeddings(store(), {{embedded, {1.0f}}}).ok());

    auto brief = mail::letters_brief(store(), 16);
    ASSERT_TRUE(brief.ok()) << brief.error().text();
    // Newest first: 300, 200, 100. Without a name the address stands in, a letter without text
    // still ends in the separator and its space, and the quoted line is gone together with the
    // newline before it.
    EXPECT_EQ(*brief, (std::vector<mail::EmbedLine>{{trashed, "Счёт. От: b@x.ru. "},
                                                    {moving, "Перенос. От: sender@corp.ru. "},
                                                    {old_one, "Отчёт. От: Анна. Текст"}}));
    auto two = mail::letters_brief(store(), 2);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->size(), 2u);
}

}  // namespace
