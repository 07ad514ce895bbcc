// Read marks on the server, seen from both ends: the commands the client sends
// (its protocol trace) and the flags Dovecot then holds. A burst of marks is
// one UID STORE per folder and direction; a letter read and unread again
// sends only the last change; thousands of marks go in commands short enough
// for the server's line limit; a pass cut off by a passing network trouble is
// tried once more, so the letter does not stay unread on the server.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/letters/read_flags.hpp"
#include "tests/imapops/trace_capture.hpp"
#include "tests/letters/mailbox_app.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {
namespace {

std::vector<std::string> numbered_letters(int count) {
    std::vector<std::string> letters;
    for (int n = 1; n <= count; ++n)
        letters.push_back(plain_letter("n" + std::to_string(n) + "@example.org", "Письмо " + std::to_string(n), "Текст."));
    return letters;
}

std::vector<std::string> uid_stores(const TraceCapture& trace) {
    std::vector<std::string> out;
    for (const auto& command : trace.commands())
        if (command.starts_with("UID STORE")) out.push_back(command);
    return out;
}

using ReadFlags = MailboxApp;

TEST_F(ReadFlags, ABurstOfMarksIsOneStorePerFolderAndDirection) {
    const std::string login = "flags@example.org";
    append_to_inbox(*server, login, kPassword, numbered_letters(8));
    const std::string account = add_mailbox(login);
    sync(account);

    TraceCapture trace;
    for (const std::uint32_t uid : {7u, 3u, 5u})
        EXPECT_EQ(call("set_seen", {{"id", id_of_uid(account, uid)}, {"seen", true}}), nullptr);
    run_one_pass();
    EXPECT_EQ(uid_stores(trace), std::vector<std::string>{"UID STORE 3,5,7 +FLAGS.SILENT (\\Seen)"});
    EXPECT_EQ(seen_uids(*server, login, kPassword), (std::vector<std::uint32_t>{3, 5, 7}));

    // Read and unread again before the pass: only the last change goes. And
    // within one folder the unread group goes first.
    call("set_seen", {{"id", id_of_uid(account, 2)}, {"seen", true}});
    call("set_seen", {{"id", id_of_uid(account, 2)}, {"seen", false}});
    call("set_seen", {{"id", id_of_uid(account, 3)}, {"seen", false}});
    call("set_seen", {{"id", id_of_uid(account, 8)}, {"seen", true}});
    run_one_pass();
    EXPECT_EQ(uid_stores(trace), (std::vector<std::string>{"UID STORE 3,5,7 +FLAGS.SILENT (\\Seen)",
                                                           "UID STORE 2,3 -FLAGS.SILENT (\\Seen)",
                                                           "UID STORE 8 +FLAGS.SILENT (\\Seen)"}));
    EXPECT_EQ(seen_uids(*server, login, kPassword), (std::vector<std::uint32_t>{5, 7, 8}));

    // A letter that does not exist: the store's error, nothing queued.
    const auto missing = app.call_and_wait("set_seen", {{"id", 424242}, {"seen", true}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, R"("хранилище: Query returned no rows")");
    EXPECT_TRUE(state->with_seen_queue([](auto& queue) { return queue.empty(); }));
}

TEST_F(ReadFlags, FiveThousandMarksReachTheServerInLinesItAccepts) {
    const std::string login = "bulk@example.org";
    constexpr int kCount = 5000;
    append_to_inbox(*server, login, kPassword, numbered_letters(kCount));
    const std::string account = add_mailbox(login);
    sync(account);

    LogCapture warnings("vrk_lib::commands");
    TraceCapture trace;
    for (std::uint32_t uid = 1; uid <= kCount; ++uid) {
        auto marked = letters::apply_seen(app.app(), *state, id_of_uid(account, uid), true);
        ASSERT_TRUE(marked) << marked.error().text();
    }
    run_one_pass();
    const auto stores = uid_stores(trace);
    EXPECT_GT(stores.size(), 1u);
    for (const auto& line : stores) EXPECT_LT(line.size(), 8192u - 64);
    EXPECT_EQ(seen_uids(*server, login, kPassword).size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(warnings.lines().empty()) << warnings.lines().front();
}

TEST_F(ReadFlags, APassCutOffByTheNetworkIsTriedOnceMore) {
    const std::string login = "retry@example.org";
    append_to_inbox(*server, login, kPassword, numbered_letters(3));
    const std::string account = add_mailbox(login);
    sync(account);

    LogCapture warnings("vrk_lib::commands");
    // Nothing listens on port 1: the connection is refused, a passing trouble.
    point_at(login, 1);
    call("set_seen", {{"id", id_of_uid(account, 2)}, {"seen", true}});
    run_one_pass();
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines().front().find(letters::kSeenPassWarning), std::string::npos) << warnings.lines().front();
    EXPECT_FALSE(state->with_seen_queue([](auto& queue) { return queue.empty(); })) << "queued again";

    point_at(login, server->port());
    run_one_pass();
    EXPECT_EQ(seen_uids(*server, login, kPassword), std::vector<std::uint32_t>{2});
    EXPECT_EQ(warnings.lines().size(), 1u);
}

TEST_F(ReadFlags, AChangeIsQueuedAgainOnlyOnce) {
    const std::string login = "again@example.org";
    append_to_inbox(*server, login, kPassword, numbered_letters(2));
    const std::string account = add_mailbox(login);
    sync(account);

    LogCapture warnings("vrk_lib::commands");
    point_at(login, 1);
    call("set_seen", {{"id", id_of_uid(account, 1)}, {"seen", true}});
    run_one_pass();
    run_one_pass();
    EXPECT_EQ(warnings.lines().size(), 2u);
    EXPECT_TRUE(state->with_seen_queue([](auto& queue) { return queue.empty(); })) << "dropped after its second try";

    // A change queued since the failure is still sent, on its own.
    point_at(login, server->port());
    TraceCapture trace;
    call("set_seen", {{"id", id_of_uid(account, 2)}, {"seen", true}});
    run_one_pass();
    EXPECT_EQ(uid_stores(trace), std::vector<std::string>{"UID STORE 2 +FLAGS.SILENT (\\Seen)"});
}

}  // namespace
}  // namespace vrk::test
