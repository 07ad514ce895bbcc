// The send-later queue: claims hand each letter out once, outcomes and moves,
// cancels that come too late, and letters left "sending" by a closed application.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <set>
#include <thread>

#include "core/mail/outgoing/send_later.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;
using test::scalar;

constexpr std::int64_t kNow = 1'700'000'000;

class SendLater : public ::testing::Test {
  protected:
    std::int64_t queue(std::int64_t send_at, std::string payload = R"({"to":"a@b.ru"})") {
        auto id = schedule_letter(store(), "a1", payload, send_at, kNow - 1000);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : 0;
    }
    std::string status_of(std::int64_t id) {
        return scalar<std::string>(*store().lock(), "SELECT status FROM scheduled WHERE id = " + std::to_string(id));
    }
    std::vector<std::int64_t> claimed_ids(std::int64_t now) {
        auto claimed = claim_scheduled(store(), now);
        EXPECT_TRUE(claimed.ok()) << claimed.error().text();
        std::vector<std::int64_t> ids;
        for (const auto& item : *claimed) ids.push_back(item.id);
        return ids;
    }
    Result<std::string> cancel(std::int64_t id) {
        return cancel_scheduled(store(), id, [](std::string_view) { return Status{}; });
    }
    store::Store& store() { return mail.store(); }
    MailStore mail;
};

TEST_F(SendLater, ClaimsWhatIsDueByNow) {
    const auto past = queue(0);
    const auto exactly = queue(kNow);
    const auto later = queue(kNow + 1);
    EXPECT_EQ(claimed_ids(kNow), (std::vector<std::int64_t>{past, exactly}));
    EXPECT_EQ(status_of(past), "sending");
    EXPECT_EQ(status_of(later), "pending");
    EXPECT_TRUE(claimed_ids(kNow).empty());

    // Letters being sent are not listed.
    auto list = scheduled_list(store(), kNow);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().id, later);
}

// Claims race as they come in use: the background tick and a "send now" of one
// application share its store (one connection behind the lock), and a second
// application on the same data folder has a store of its own. All claimers start
// together on a barrier, round after round, so that several read the same due
// letters before any of them moves one: only the guarded update, and taking a
// letter only when the update changed its row, keep each letter to one sender.
TEST(SendLaterRace, EachLetterGoesToExactlyOneOfManyClaimers) {
    constexpr int kSharing = 4;      // claimers on the application's one store
    constexpr int kOwnStores = 4;    // claimers each with a store of their own
    constexpr int kClaimers = kSharing + kOwnStores;
    // Rounds go on until enough of them were contested (a loaded machine may run
    // the claimers one after another for a while), at least kRounds, at most kMaxRounds.
    constexpr int kRounds = 200;
    constexpr int kMaxRounds = 5000;
    constexpr int kContestedWanted = 20;
    constexpr int kLettersPerRound = 3;

    test::TempDir dir;
    const std::string path = (dir / "vrk.sqlite").string();
    std::vector<store::Store> stores;
    for (int i = 0; i < 1 + kOwnStores; ++i) {
        auto opened = store::Store::open_file(path);
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        stores.push_back(std::move(*opened));
    }
    store::Store& shared = stores.front();

    std::atomic<bool> done{false};
    std::barrier start(kClaimers + 1);
    std::barrier finish(kClaimers + 1);
    std::vector<std::vector<std::int64_t>> taken(kClaimers);
    std::vector<std::thread> claimers;
    for (int c = 0; c < kClaimers; ++c) {
        store::Store& own = c < kSharing ? shared : stores[static_cast<std::size_t>(c - kSharing + 1)];
        claimers.emplace_back([&, c, &own = own] {
            while (true) {
                start.arrive_and_wait();
                if (done.load()) return;
                auto claimed = claim_scheduled(own, kNow);
                EXPECT_TRUE(claimed.ok()) << claimed.error().text();
                taken[static_cast<std::size_t>(c)].clear();
                if (claimed.ok())
                    for (const auto& item : *claimed) taken[static_cast<std::size_t>(c)].push_back(item.id);
                finish.arrive_and_wait();
            }
        });
    }

    int contested_rounds = 0;  // rounds in which more than one claimer took a letter
    for (int round = 0; round < kMaxRounds && (round < kRounds || contested_rounds < kContestedWanted); ++round) {
        std::map<std::int64_t, int> handed_out;
        for (int l = 0; l < kLettersPerRound; ++l) {
            auto id = schedule_letter(shared, "a1", "{}", 0, kNow);
            ASSERT_TRUE(id.ok());
            handed_out[*id] = 0;
        }
        start.arrive_and_wait();
        finish.arrive_and_wait();
        int claimers_with_letters = 0;
        for (const auto& ids : taken) {
            if (!ids.empty()) ++claimers_with_letters;
            for (auto id : ids) ++handed_out[id];
        }
        if (claimers_with_letters > 1) ++contested_rounds;
        for (const auto& [id, times] : handed_out) EXPECT_EQ(times, 1) << "round " << round << ", letter " << id;
    }
    done = true;
    start.arrive_and_wait();
    for (auto& t : claimers) t.join();
    EXPECT_EQ(scalar(shared, "SELECT COUNT(*) FROM scheduled WHERE status != 'sending'"), 0);
    // The claims really overlapped: letters of one round went to different claimers.
    EXPECT_GT(contested_rounds, 0);
}

TEST_F(SendLater, OutcomesReschedulesAndTheDayASentLetterStaysListed) {
    const auto id = queue(0);
    ASSERT_EQ(claimed_ids(kNow).size(), 1u);
    ASSERT_TRUE(set_scheduled_status(store(), id, "failed", "сеть: таймаут", kNow).ok());
    auto list = scheduled_list(store(), kNow);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().error, "сеть: таймаут");
    EXPECT_TRUE(claimed_ids(kNow).empty());  // a failed letter waits for the user

    ASSERT_TRUE(reschedule_send(store(), id, 0).ok());
    list = scheduled_list(store(), kNow);
    EXPECT_EQ(list->front().status, "pending");
    EXPECT_FALSE(list->front().error);
    ASSERT_EQ(claimed_ids(kNow).size(), 1u);

    ASSERT_TRUE(set_scheduled_status(store(), id, "sent", std::nullopt, kNow).ok());
    ASSERT_TRUE(reschedule_send(store(), id, kNow + 50).ok());  // too late: nothing changes
    EXPECT_EQ(status_of(id), "sent");
    EXPECT_EQ(scheduled_list(store(), kNow + 86'399)->size(), 1u);
    EXPECT_TRUE(scheduled_list(store(), kNow + 86'400)->empty());

    ASSERT_TRUE(set_scheduled_status(store(), id, "failed", "x", kNow + 10).ok());
    EXPECT_EQ(scheduled_list(store(), kNow)->front().sent_at, kNow);
}

TEST_F(SendLater, CancelTakesBackOnlyWhatHasNotGoneToTheSender) {
    const auto pending = queue(kNow + 100, R"({"subject":"ждёт"})");
    auto payload = cancel(pending);
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(*payload, R"({"subject":"ждёт"})");
    EXPECT_EQ(scalar(store(), "SELECT COUNT(*) FROM scheduled"), 0);

    auto unknown = cancel(pending);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().text(), "хранилище: Query returned no rows");

    const auto sending = queue(0);
    ASSERT_EQ(claimed_ids(kNow).size(), 1u);
    const auto sent = queue(0);
    ASSERT_TRUE(set_scheduled_status(store(), sent, "sent", std::nullopt, kNow).ok());

    struct Case {
        std::int64_t id;
        const char* status;
        const char* error;
    } cases[] = {
        {sending, "sending", "Письмо уже отправляется — отменить отправку нельзя."},
        {sent, "sent", "Письмо уже отправлено — отменить отправку нельзя."},
    };
    for (const auto& c : cases) {
        auto late = cancel(c.id);
        ASSERT_FALSE(late.ok()) << c.status;
        EXPECT_EQ(late.error().kind(), CoreError::Kind::Other);
        EXPECT_EQ(late.error().text(), c.error);
        EXPECT_EQ(status_of(c.id), c.status);
    }
}

// The caller reads the letter back before it leaves the queue: a letter it
// cannot read stays queued rather than being lost with the refusal.
TEST_F(SendLater, CancelRefusedByTheReaderKeepsTheLetter) {
    const auto id = queue(kNow + 100, "не JSON");
    std::string seen;
    auto refused = cancel_scheduled(store(), id, [&](std::string_view payload) -> Status {
        seen = payload;
        return CoreError::json("expected value at line 1 column 1");
    });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "json: expected value at line 1 column 1");
    EXPECT_EQ(seen, "не JSON");
    EXPECT_EQ(status_of(id), "pending");
}

TEST_F(SendLater, StartUpTurnsInterruptedSendsIntoFailures) {
    const auto interrupted = queue(0);
    ASSERT_EQ(claimed_ids(kNow).size(), 1u);
    const auto waiting = queue(kNow + 100);

    auto turned = fail_interrupted_sends(store());
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(*turned, 1);
    EXPECT_EQ(status_of(waiting), "pending");

    // Listed with its reason, never sent again by itself, and the user can act on it.
    auto list = scheduled_list(store(), kNow);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->front().id, interrupted);
    EXPECT_EQ(list->front().status, "failed");
    ASSERT_TRUE(list->front().error);
    EXPECT_NE(list->front().error->find("«Отправленные»"), std::string::npos);
    EXPECT_TRUE(claimed_ids(kNow).empty());
    ASSERT_TRUE(reschedule_send(store(), interrupted, kNow + 5).ok());
    EXPECT_EQ(status_of(interrupted), "pending");
    EXPECT_TRUE(cancel(interrupted).ok());

    EXPECT_EQ(*fail_interrupted_sends(store()), 0);
}

// A claim whose update fails hands out nothing; the letter it had already
// moved stays "sending" (the next start reports it failed), the rest wait.
TEST_F(SendLater, FailedClaimHandsOutNothing) {
    const auto first = queue(0);
    const auto second = queue(1);
    const auto third = queue(2);
    mail.exec("CREATE TRIGGER refuse_second BEFORE UPDATE OF status ON scheduled WHEN OLD.id = " +
              std::to_string(second) + " AND NEW.status = 'sending' BEGIN SELECT RAISE(ABORT, 'занято'); END;");
    auto claim = claim_scheduled(store(), kNow);
    ASSERT_FALSE(claim.ok());
    EXPECT_EQ(claim.error().text(), "хранилище: занято");
    EXPECT_EQ(status_of(first), "sending");
    EXPECT_EQ(status_of(second), "pending");
    EXPECT_EQ(status_of(third), "pending");
}

}  // namespace
}  // namespace vrk::mail
