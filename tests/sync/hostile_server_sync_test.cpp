// A whole run of a mailbox whose server answers each fetch with letters nobody
// asked for and forged copies of the asked ones: only the asked letters are
// stored, each as first sent.
#include <gtest/gtest.h>

#include "tests/support/hostile_imap_server.hpp"
#include "tests/sync/sync_fixture.hpp"

namespace vrk::sync {
namespace {

using test::HostileImapServer;

class MailboxSyncOnHostileServer : public test::SyncTest {};

TEST_F(MailboxSyncOnHostileServer, OnlyTheLettersAskedForAreStored) {
    HostileImapServer server({.attack = HostileImapServer::Attack::UnaskedUids, .uids = {4, 5, 6}});
    use_account("hostile@example.org", server.port());
    auto run = run_sync();
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stored, 3u);
    EXPECT_EQ(stored_subjects("INBOX"), (std::vector<std::string>{"Letter 4", "Letter 5", "Letter 6"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
}

}  // namespace
}  // namespace vrk::sync
