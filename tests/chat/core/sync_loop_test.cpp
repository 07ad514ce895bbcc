// The sync run against the loopback homeserver: failing requests reported
// once and retried after the back-off, recovery, the spacing of answers that
// come at once, a token the server no longer accepts, and a cancelled task.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "tests/chat/core/chat_bed.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::chat::test {
namespace {

using namespace std::chrono_literals;

// Runs run_sync against the fake homeserver and judges it by its notices, the pauses it asked of
// the clock, the requests it made and its log lines. The loop does not finish by itself in these
// tests: two of them end it with a 401 answer, the third by cancelling its task. timing_of swaps
// in the bed's clock and leaves the other timings at their defaults, so back-off pauses are
// recorded there. The 20s waits are upper limits that turn a hang into a failed test.
SyncTiming timing_of(ChatBed& bed) {
    SyncTiming timing;
    timing.clock = bed.clock;
    return timing;
}

// Matches text anywhere inside a captured line, so whatever the logger puts around the message
// does not matter.
bool logged(const vrk::test::LogCapture& log, const std::string& text) {
    for (const auto& line : log.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// M_UNKNOWN_TOKEN is the Matrix code for an access token the server does not recognise; the tests
// pair it with status 401 to end a run.
Json unknown_token() { return Json{{"errcode", "M_UNKNOWN_TOKEN"}, {"error", "Invalid access token"}}; }

TEST(ChatSyncLoopTest, AFailingStretchIsReportedOnceAndTheRunRecoversFromTheLastGoodToken) {
    ChatBed bed;
    vrk::test::LogCapture log("chat");
    // Both failures are queued before the run starts, so the first two requests meet them. Their
    // texts differ, which lets the notice check show that the first failure was reported and the
    // second was not.
    bed.server.fail_next("/sync", 500, Json{{"errcode", "M_UNKNOWN"}, {"error", "база недоступна"}});
    bed.server.fail_next("/sync", 502, Json{{"errcode", "M_UNKNOWN"}, {"error", "шлюз"}});
    std::string token_after_recovery;
    // Called during the run. When recovery is reported it notes the current token and queues the
    // 401, so the next request is the one that ends the run. The noted token is read after the
    // future is ready.
    bed.on_notice = [&](const ChatNotice& notice) {
        const auto* status = std::get_if<ChatNotice::SyncStatus>(&notice.notice);
        if (status && status->ok) {
            token_after_recovery = bed.matrix->next_batch();
            bed.server.fail_next("/sync", 401, unknown_token());
        }
    };
    auto run = bed.start(bed.client->run_sync(timing_of(bed)));
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready);

    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::SyncStatus{false, "база недоступна"}},
                                                            {ChatNotice::SyncStatus{true, std::nullopt}},
                                                            {ChatNotice::SessionExpired{}}}));
    // An expired session does not count as a failing stretch: the health stays at the value the
    // recovery gave it.
    EXPECT_EQ(bed.client->sync_health(), SyncHealth::Ok);
    EXPECT_EQ(bed.clock->pauses(), (std::vector<time::WaitClock::Duration>{5s, 5s, 1s}))
        << "the back-off after each failure, then the spacing of an answer that came at once";
    const auto syncs = bed.server.requests_to("GET", "/sync");
    // Four requests: two failures, the recovery, and the refused one. With three pauses recorded
    // above, no pause follows the 401.
    ASSERT_EQ(syncs.size(), 4u);
    EXPECT_EQ(syncs[0].target.find("timeout="), std::string::npos) << "the first request is answered at once";
    // The second request already asks for a 30000 ms long poll although the first one failed, so
    // leaving out the timeout belongs to the first attempt and not to the first success.
    for (std::size_t i = 1; i < syncs.size(); ++i)
        EXPECT_NE(syncs[i].target.find("timeout=30000"), std::string::npos) << syncs[i].target;
    EXPECT_NE(syncs[3].target.find("since=" + token_after_recovery), std::string::npos) << syncs[3].target;
    EXPECT_TRUE(logged(log, "чаты: синхронизация: база недоступна"));
    // The second failure is still logged, even though it raised no notice of its own.
    EXPECT_TRUE(logged(log, "чаты: синхронизация: шлюз"));
    EXPECT_TRUE(logged(log, "чаты: сессия больше не действует — нужен новый вход"));
}

TEST(ChatSyncLoopTest, ATokenRefusedAtOnceEndsTheRunWithSessionExpiredAlone) {
    ChatBed bed;
    bed.server.fail_next("/sync", 401, unknown_token());
    auto run = bed.start(bed.client->run_sync(timing_of(bed)));
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::SessionExpired{}}}));
    // No sync succeeded before the refusal, and the refusal is not recorded as a failure, so the
    // health never leaves Unknown.
    EXPECT_EQ(bed.client->sync_health(), SyncHealth::Unknown);
}

TEST(ChatSyncLoopTest, ACancelledRunStopsDuringItsLongPollWithoutReportingAFailure) {
    ChatBed bed(vrk::test::FakeHomeserver::Options{});  // long polls wait for news
    // A cancellation_signal is not thread-safe, so the coroutine and the emit below are put on one
    // strand.
    auto strand = boost::asio::make_strand(bed.runtime.executor());
    boost::asio::cancellation_signal cancel;
    std::promise<void> ended;
    // The handler ignores the exception pointer on purpose of the check: the test asks whether the
    // task ended, whichever way the cancellation surfaces.
    boost::asio::co_spawn(strand, bed.client->run_sync(timing_of(bed)),
                          boost::asio::bind_cancellation_slot(cancel.slot(),
                                                              [&](std::exception_ptr) { ended.set_value(); }));
    // Waits until the server is holding a sync open, so that the cancel lands inside the long poll
    // and not before it.
    bed.server.wait_for_waiting_syncs(1);
    boost::asio::post(strand, [&] { cancel.emit(boost::asio::cancellation_type::terminal); });
    ASSERT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
    // The one status comes from the first answer, which arrived before the long poll. A first
    // success is thus reported even with no failure before it, and the cancel adds nothing.
    EXPECT_EQ(bed.take_notices(), (std::vector<ChatNotice>{{ChatNotice::SyncStatus{true, std::nullopt}}}));
}

}  // namespace
}  // namespace vrk::chat::test
