// The lending of sessions within a run against Dovecot: the pool lends the
// session given back last before opening another, and a download worker that
// finds no batch left hands its session straight back without a report.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/sync/batch_fetch_worker.hpp"
#include "core/sync/session_pool.hpp"
#include "tests/sync/sync_fixture.hpp"

namespace vrk::sync {
namespace {

// Sessions are told apart by their client, which stays put while the session moves.
const mail::imap::Client* identity(mail::ImapSession& session) { return &session.client(); }

class SessionLending : public test::SyncTest {
  protected:
    PooledSession take(SessionPool& pool) {
        auto taken = test::run_async(io_, take_pooled_session(pool));
        if (!taken) throw std::runtime_error(taken.error().text());
        return std::move(*taken);
    }
};

TEST_F(SessionLending, ThePoolLendsTheSessionGivenBackLastAndOpensOneOnlyWhenNoneIsIdle) {
    SessionPool pool("127.0.0.1", test::MailServer::get().port(), "olga@example.org",
                     mail::ImapAuth(mail::ImapAuth::Password{test::kMailPassword}));

    auto first = take(pool);
    auto second = take(pool);
    EXPECT_TRUE(first.fresh);
    EXPECT_TRUE(second.fresh);
    const auto* first_id = identity(first.session);
    const auto* second_id = identity(second.session);
    ASSERT_NE(first_id, second_id);

    pool.give_back(std::move(first.session));
    pool.give_back(std::move(second.session));
    ASSERT_EQ(pool.idle_count(), 2u);

    auto again = take(pool);
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(identity(again.session), second_id) << "the session given back last comes first";
    auto then = take(pool);
    EXPECT_FALSE(then.fresh);
    EXPECT_EQ(identity(then.session), first_id);
    EXPECT_EQ(pool.idle_count(), 0u);

    auto opened = take(pool);
    EXPECT_TRUE(opened.fresh);
    EXPECT_NE(identity(opened.session), first_id);
    EXPECT_NE(identity(opened.session), second_id);
}

TEST_F(SessionLending, AWorkerFindingTheQueueEmptyGivesItsSessionBackWithoutAReport) {
    std::vector<events::SyncProgress> reports;
    const events::SyncProgressSink progress = [&](const events::SyncProgress& p) {
        reports.push_back(p);
    };
    DownloadState state;
    state.account_id = "custom:nina@example.org";
    state.mailbox_id = 1;
    state.total = 0;
    state.progress = &progress;

    auto session = test::open_session(io_, "nina@example.org");
    const auto* lent = identity(session);
    auto sync_services = services();
    auto ended = test::run_async(io_, batch_fetch_worker(sync_services, state, std::move(session)));

    EXPECT_TRUE(ended.outcome) << ended.outcome.error().text();
    EXPECT_EQ(identity(ended.session), lent);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(state.done.load(), 0u);
    EXPECT_EQ(state.fetched.load(), 0u);
    EXPECT_FALSE(state.stopped.load());
}

}  // namespace
}  // namespace vrk::sync
