// One folder brought in line with Dovecot: the first synchronisation, letters
// deleted on the server, read marks changed there, a folder recreated under a
// new UIDVALIDITY, the letter limit taking the newest, the stop check (which
// still stores a batch already downloaded), a stale pooled session, a missing
// folder; and the date of the period search.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/sync/period_search.hpp"
#include "core/sync/period_sync.hpp"
#include "tests/sync/sync_fixture.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;
using mail::imap::Command;

TEST(SinceDate, IsTheUtcCalendarDateOfTheCutOff) {
    struct Case {
        std::int64_t now;
        std::uint32_t days;
        const char* date;
    };
    const Case cases[] = {
        {1772712000, 30, "03-Feb-2026"},  // 5 March 2026, 12:00 UTC
        {1772316000, 1, "27-Feb-2026"},   // 28 February 2026, 22:00 UTC (1 March 01:00 in Moscow)
        {1772668800, 0, "05-Mar-2026"},
        {1767225599, 365, "31-Dec-2024"},  // 31 December 2025, 23:59:59 UTC
    };
    for (const auto& c : cases)
        EXPECT_EQ(since_date(c.now, c.days), c.date) << c.now << " − " << c.days;
}

// The progress records of one call, kept in order.
struct Progress {
    std::mutex mu;
    std::vector<events::SyncProgress> records;
    events::SyncProgressSink sink() {
        return [this](const events::SyncProgress& p) {
            std::lock_guard lock(mu);
            records.push_back(p);
        };
    }
};

class PeriodSyncOnDovecot : public test::SyncTest {
  protected:
    SessionPool pool() {
        return SessionPool("127.0.0.1", test::MailServer::get().port(), login_,
                           mail::ImapAuth(mail::ImapAuth::Password{test::kMailPassword}));
    }
    Result<FolderSyncResult> sync(SessionPool& pool, const std::string& folder,
                                  std::size_t limit = 0, events::SyncProgressSink progress = {},
                                  events::SyncStopCheck stop = {}) {
        const FolderToSync target{std::nullopt, account_id(), folder, folder, "f:" + folder, limit};
        if (!stop) stop = [] { return false; };
        return test::run_async(io_, sync_period(services(), target, pool, progress, stop));
    }
    std::vector<std::int64_t> seen_marks(const std::string& folder) {
        auto conn = store_.lock();
        auto rows = conn->query_rows(
            "SELECT m.seen FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
            "WHERE b.account_id = ?1 AND b.name = ?2 ORDER BY m.uid",
            {account_id(), folder}, [](const store::Row& r) { return r.integer(0); });
        return rows ? *rows : std::vector<std::int64_t>{};
    }
};

TEST_F(PeriodSyncOnDovecot, FollowsDeletionsReadMarksAndANewUidValidity) {
    use_account("anna@example.org");
    auto owner = owner_session();
    test::must_run(io_, owner, Command("CREATE").string("Projects"));
    auto letters = test::numbered_letters("Проект", 5);
    test::append_many(io_, owner, "Projects", {letters[0], letters[1], letters[2]});
    test::append_letters(io_, owner, "Projects", {letters[3], letters[4]}, "(\\Seen)");

    auto p = pool();
    auto first = sync(p, "Projects");
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->fetched, 5u);
    EXPECT_EQ(first->stored, 5u);
    EXPECT_EQ(
        stored_subjects("Projects"),
        (std::vector<std::string>{"Проект 0", "Проект 1", "Проект 2", "Проект 3", "Проект 4"}));
    EXPECT_EQ(seen_marks("Projects"), (std::vector<std::int64_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(count("SELECT remote_total FROM mailboxes WHERE name = 'Projects'"), 5);

    // On the server: the first letter read, the fifth unread again, the third deleted.
    ASSERT_TRUE(test::run_async(io_, mail::select_folder(owner, "Projects")));
    test::must_run(io_, owner, Command("UID STORE").atom("1").atom("+FLAGS").atom("(\\Seen)"));
    test::must_run(io_, owner, Command("UID STORE").atom("5").atom("-FLAGS").atom("(\\Seen)"));
    test::must_run(io_, owner, Command("UID STORE").atom("3").atom("+FLAGS").atom("(\\Deleted)"));
    test::must_run(io_, owner, Command("EXPUNGE"));

    Progress progress;
    auto second = sync(p, "Projects", 0, progress.sink());
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->fetched, 0u);
    EXPECT_EQ(stored_subjects("Projects"),
              (std::vector<std::string>{"Проект 0", "Проект 1", "Проект 3", "Проект 4"}));
    EXPECT_EQ(seen_marks("Projects"), (std::vector<std::int64_t>{1, 0, 1, 0}));
    ASSERT_FALSE(progress.records.empty());
    EXPECT_EQ(progress.records.front().stored_now, 3u) << "one deleted and two read marks changed";
    EXPECT_EQ(count("SELECT remote_total FROM mailboxes WHERE name = 'Projects'"), 4);

    // Recreated, the folder gets a new UIDVALIDITY and UIDs that the old letters had.
    const auto old_validity = count("SELECT uid_validity FROM mailboxes WHERE name = 'Projects'");
    test::must_run(io_, owner, Command("CLOSE"));
    test::must_run(io_, owner, Command("DELETE").string("Projects"));
    test::must_run(io_, owner, Command("CREATE").string("Projects"));
    test::append_many(io_, owner, "Projects", test::numbered_letters("Новый", 2));
    auto third = sync(p, "Projects");
    ASSERT_TRUE(third) << third.error().text();
    EXPECT_EQ(stored_subjects("Projects"), (std::vector<std::string>{"Новый 0", "Новый 1"}));
    EXPECT_NE(count("SELECT uid_validity FROM mailboxes WHERE name = 'Projects'"), old_validity);
}

TEST_F(PeriodSyncOnDovecot, TheLimitTakesTheNewestAndTheStopCheckIsAskedOnlyWithoutOne) {
    use_account("boris@example.org");
    auto owner = owner_session();
    test::must_run(io_, owner, Command("CREATE").string("Big"));
    test::append_many(io_, owner, "Big", test::numbered_letters("Письмо", 250));

    auto p = pool();
    Progress progress;
    int asked = 0;
    auto limited = sync(p, "Big", 120, progress.sink(), [&] { return ++asked, true; });
    ASSERT_TRUE(limited) << limited.error().text();
    EXPECT_EQ(limited->fetched, 120u);
    EXPECT_FALSE(limited->stopped);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("SELECT min(uid) FROM messages"), 131) << "the newest 120 of 250";
    EXPECT_EQ(progress.records.front().done, 130u);
    EXPECT_EQ(progress.records.front().total, 250u);
    EXPECT_EQ(progress.records.back().done, 250u);
    EXPECT_EQ(p.idle_count(), 2u) << "two batches, two sessions, both back in the pool";

    auto stopped = sync(p, "Big", 0, {}, [] { return true; });
    ASSERT_TRUE(stopped) << stopped.error().text();
    EXPECT_TRUE(stopped->stopped);
    EXPECT_EQ(stopped->fetched, 0u);

    auto rest = sync(p, "Big");
    ASSERT_TRUE(rest) << rest.error().text();
    EXPECT_EQ(rest->fetched, 130u);
    EXPECT_EQ(count("SELECT count(*) FROM messages"), 250);
}

// A worker downloads its next batch while storing the one before; giving way
// must still store what was downloaded, and take nothing more.
TEST_F(PeriodSyncOnDovecot, GivingWayStoresTheBatchAlreadyDownloaded) {
    use_account("mila@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Письмо", 250));

    auto p = pool();
    int asked = 0;
    auto first_only = sync(p, "INBOX", 0, {}, [&] { return ++asked > 1; });
    ASSERT_TRUE(first_only) << first_only.error().text();
    EXPECT_TRUE(first_only->stopped);
    EXPECT_EQ(first_only->fetched, 100u);
    EXPECT_EQ(first_only->stored, 100u);
    EXPECT_EQ(count("SELECT min(uid) FROM messages"), 151) << "the newest batch, whole";

    auto rest = sync(p, "INBOX");
    ASSERT_TRUE(rest) << rest.error().text();
    EXPECT_EQ(rest->stored, 150u);
    EXPECT_EQ(count("SELECT count(DISTINCT uid) FROM messages"), 250);
}

TEST_F(PeriodSyncOnDovecot, AStalePooledSessionIsReplacedAndAMissingFolderIsReported) {
    use_account("vera@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Входящее", 3));

    auto p = pool();
    auto stale = test::open_session(io_, login_);
    stale.client().close();
    p.give_back(std::move(stale));
    auto synced = sync(p, "INBOX");
    ASSERT_TRUE(synced) << synced.error().text();
    EXPECT_EQ(synced->stored, 3u);
    EXPECT_EQ(p.idle_count(), 1u);

    auto missing = sync(p, "Nowhere");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(mail::is_missing_folder_error(missing.error().text())) << missing.error().text();
    EXPECT_EQ(p.idle_count(), 1u) << "the session of a missing folder goes back to the pool";
    auto closing = [](SessionPool& pool) -> asio::awaitable<bool> {
        co_await logout_pooled_sessions(pool);
        co_return true;
    };
    test::run_async(io_, closing(p));
    EXPECT_EQ(p.idle_count(), 0u);
}

}  // namespace
}  // namespace vrk::sync
