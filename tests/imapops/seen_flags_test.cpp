// Read marks on the server: how a batch of queued changes folds into groups,
// and the group's exchange when the server stops answering: a silent server
// ends it at the step's deadline instead of holding the mailbox's later marks.
#include "core/mail/imap/seen_flags.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/mail/imap/connect.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"

namespace vrk::mail {
namespace {

using test::ScriptStep;

TEST(SeenGroups, TheLastChangeOfALetterWinsAndGroupsComeInFolderOrder) {
    const std::vector<PendingSeen> batch = {
        {"INBOX", 7, true},   {"INBOX", 3, true},          {"Archive", 9, true}, {"INBOX", 5, true},
        {"INBOX", 4, true},   {"INBOX", 4, false},         {"Archive", 9, false, true},
        {"INBOX", 3, true, true},
    };
    EXPECT_EQ(seen_groups(batch), (std::vector<SeenGroup>{
                                      {"Archive", false, {9}, {}},
                                      {"INBOX", false, {4}, {4}},
                                      {"INBOX", true, {3, 5, 7}, {5, 7}},
                                  }));
    EXPECT_TRUE(seen_groups({}).empty());
}

TEST(SeenGroups, ASilentServerEndsTheExchangeAtTheStepsDeadline) {
    boost::asio::io_context io;
    test::FakeImapServer server(io, test::fake_certificate(),
                                test::after_sign_in({ScriptStep::expect("a2 SELECT \"INBOX\""),
                                                     ScriptStep::send("a2 OK [READ-WRITE] selected"),
                                                     ScriptStep::expect("a3 UID STORE 4 -FLAGS.SILENT (\\Seen)")}));
    auto session = test::run_async(io, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                    ImapAuth::Password{"secret"}));
    ASSERT_TRUE(session) << session.error().text();
    const ImapPace quick{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    auto stored = test::run_async(io, store_seen_group(*session, "INBOX", {4}, false, quick));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().text(), "IMAP: сервер не отвечает (отметка «прочитано») — timeout 60 с");
    EXPECT_EQ(server.mismatch(), "");
}

}  // namespace
}  // namespace vrk::mail
