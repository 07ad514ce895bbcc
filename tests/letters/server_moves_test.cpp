// The server step of moves and emptying the trash against a real Dovecot: a
// missing trash folder, an archive made when missing, deletions for good, and
// the trash emptied on the server before the store. A refused deletion is
// played by the scripted fake, since Dovecot does not refuse one.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "app/letters/server_moves.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {
namespace {

std::string letter(const std::string& id) {
    return "From: Robot <robot@service.example>\r\nTo: letters@example.org\r\nSubject: Письмо " +
           id + "\r\nDate: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: <" + id +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
           "charset=utf-8\r\n\r\nТекст.\r\n";
}

class ServerMoves : public LettersOnDovecot {
  protected:
    ServerMoves() { moves->pace = {mail::kRealSecond, std::chrono::milliseconds(1)}; }

    // Runs the command and ignores a refusal (a folder that is there already, or not).
    void quietly(mail::imap::Command command) {
        runtime.block_on([this, command]() -> boost::asio::awaitable<void> {
            auto s = co_await session();
            (void)co_await s.client().run(command);
        }());
    }

    std::int64_t stored(const std::string& id) {
        append("INBOX", letter(id));
        sync();
        return letter_id(id + "@example.org");
    }

    void mark(std::int64_t id, const char* action) {
        ASSERT_TRUE(mail::set_pending_flags(state->store(), {id}, std::string_view(action)).ok());
    }

    // A new letter in the inbox, stored and marked for the action.
    std::int64_t marked(const std::string& name, const char* action) {
        const auto id = stored(name);
        mark(id, action);
        return id;
    }

    // The role of the folder that holds the letter of this Message-ID; "gone" when none does.
    std::string folder_of(const std::string& id) {
        auto conn = state->store().lock();
        auto roles = conn->query_rows(
            "SELECT b.role FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE "
            "m.message_id = ?1",
            {id + "@example.org"}, [](const store::Row& r) { return r.text(0); });
        EXPECT_TRUE(roles.ok());
        return roles.ok() && roles->size() == 1 ? roles->front()
               : roles.ok() && roles->empty()   ? "gone"
                                                : "several";
    }

    void pass() { runtime.block_on(letters::execute_moves(app, std::nullopt)); }

    // The letter's mark, folder role and uid; "gone" when the row is not there.
    std::string row_of(std::int64_t id) {
        auto conn = state->store().lock();
        auto rows = conn->query_rows(
            "SELECT IFNULL(m.pending, '-'), b.role, m.uid FROM messages m JOIN mailboxes b ON b.id "
            "= m.mailbox_id "
            "WHERE m.id = ?1",
            {id}, [](const store::Row& r) {
                return r.text(0) + " " + r.text(1) + " " + std::to_string(r.integer(2));
            });
        EXPECT_TRUE(rows.ok());
        return rows.ok() && !rows->empty() ? rows->front() : "gone";
    }
};

TEST_F(ServerMoves, WithoutATrashFolderTheMoveFailsAndTheLetterShowsAgainWhereItIs) {
    quietly(mail::imap::Command("DELETE").string("Trash"));
    const auto id = marked("no-trash", "trash");
    pass();
    EXPECT_EQ(shell.payloads("move-failed"),
              (std::vector<std::string>{R"("IMAP: на сервере нет папки «Корзина»")"}));
    EXPECT_EQ(row_of(id).substr(0, 8), "- inbox ") << row_of(id);
    EXPECT_EQ(shell.payloads("mail-updated").back(), "1");
}

TEST_F(ServerMoves, AServerThatDropsEveryConnectionIsTriedThreeTimesAndTheLetterStaysMarked) {
    const auto id = marked("unreachable", "trash");
    // Takes each connection and closes it at once: a passing network trouble.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor dropping(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::atomic<int> taken{0};
    std::function<void()> take = [&] {
        dropping.async_accept(
            [&](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
                if (error) return;
                ++taken;
                socket.close();
                take();
            });
    };
    take();
    std::thread serving([&io] { io.run(); });
    LogCapture log("vrk_lib::commands");
    ServerOutOfReach::point_at(dropping.local_endpoint().port());
    pass();
    ServerOutOfReach::point_at(server->port());
    io.stop();
    serving.join();

    EXPECT_EQ(taken, 3);
    EXPECT_TRUE(shell.payloads("move-failed").empty());
    EXPECT_EQ(row_of(id).substr(0, 12), "trash inbox ") << row_of(id);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("warning перемещение писем [" + std::to_string(id) + "]: ", 0), 0u)
        << lines[0];
}

TEST_F(ServerMoves, APassGivenIdsLeavesTheOtherMarksAlone) {
    quietly(mail::imap::Command("CREATE").string("Trash"));
    const std::uint32_t trash = on_server("Trash");
    const auto named = marked("named", "trash");
    const auto other = marked("other", "trash");
    runtime.block_on(letters::execute_moves(app, std::vector<std::int64_t>{named}));
    EXPECT_EQ(on_server("Trash"), trash + 1);
    EXPECT_EQ(row_of(other).substr(0, 12), "trash inbox ") << row_of(other);

    // The pass without ids takes the rest.
    pass();
    EXPECT_EQ(on_server("Trash"), trash + 2);
    EXPECT_EQ(row_of(other).substr(0, 8), "- trash ") << row_of(other);
}

TEST_F(ServerMoves, ARefusedSignInFailsAtOnceAndClearsTheMarks) {
    quietly(mail::imap::Command("CREATE").string("Trash"));
    const auto id = marked("no-sign-in", "trash");
    int asked = 0;
    services->fresh_credentials =
        [&](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
        ++asked;
        co_return CoreError::auth("вход отклонён");
    };
    pass();
    EXPECT_EQ(asked, 1) << "no second attempt";
    EXPECT_EQ(shell.payloads("move-failed"),
              (std::vector<std::string>{R"("авторизация: вход отклонён")"}));
    EXPECT_EQ(row_of(id).substr(0, 8), "- inbox ") << row_of(id);
}

TEST_F(ServerMoves, AMissingArchiveIsMadeAndDeletionsGoForGood) {
    quietly(mail::imap::Command("DELETE").string("Archive"));
    const std::uint32_t inbox = on_server("INBOX");
    (void)marked("to-archive", "archive");
    (void)marked("to-purge", "purge");
    const std::size_t syncs = shell.payloads("accounts-updated").size();
    pass();
    // The synchronisation the pass starts brings the moved letter in under its
    // server UID; it is looked at once that has ended.
    shell.wait_for("accounts-updated", syncs + 1);
    EXPECT_TRUE(shell.payloads("move-failed").empty());
    EXPECT_EQ(on_server("Archive"), 1u);
    EXPECT_EQ(on_server("INBOX"), inbox);
    EXPECT_EQ(folder_of("to-archive"), "archive");
    EXPECT_EQ(folder_of("to-purge"), "gone");
}

TEST_F(ServerMoves, EmptyingTheTrashCarriesOutThePendingMovesFirstAndThenEmptiesServerAndStore) {
    quietly(mail::imap::Command("CREATE").string("Trash"));
    append("Trash", letter("old-1"));
    append("Trash", letter("old-2"));
    const auto marked = stored("on-its-way");
    const std::uint32_t inbox = on_server("INBOX");
    const std::uint32_t in_trash = on_server("Trash") + 1;
    mark(marked, "trash");
    const std::size_t syncs = shell.payloads("accounts-updated").size();
    // The synchronisation the move pass starts has ended before the trash is
    // emptied, so the answer counts every letter of the trash, and none of
    // them comes back: the store is looked at before any other run.
    const std::string emptied = answer("empty_trash", {{"accountId", kAccount}});
    EXPECT_EQ(std::stoul(emptied), in_trash);
    EXPECT_EQ(shell.payloads("accounts-updated").size(), syncs + 1);
    EXPECT_EQ(on_server("Trash"), 0u);
    EXPECT_EQ(on_server("INBOX"), inbox - 1) << "the marked letter went to the trash and with it";
    EXPECT_EQ(row_of(marked), "gone");
    // The synchronisation may announce its own change after this one.
    const auto updates = shell.payloads("mail-updated");
    EXPECT_NE(std::find(updates.begin(), updates.end(), emptied), updates.end());
    EXPECT_EQ(folder_of("old-1"), "gone");
    EXPECT_EQ(folder_of("old-2"), "gone");
    EXPECT_EQ(answer("empty_trash", json::Value::object()), "0");
}

TEST_F(ServerMoves, ADeletionTheServerRefusesKeepsTheLetterAndItsMark) {
    const auto id = marked("refused", "purge");
    const std::string uid =
        std::to_string(std::stoll(row_of(id).substr(row_of(id).rfind(' ') + 1)));

    TestCa ca(temp.path(), "Moves Fake CA", "moves-fake");
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    const auto cert = ca.issue_server("moves-fake", {"127.0.0.1"});
    boost::asio::io_context io;
    FakeImapServer fake(
        io, cert,
        {ScriptStep::send("* OK [CAPABILITY IMAP4rev1 LITERAL+ UIDPLUS MOVE] ready"),
         ScriptStep::expect(std::string("a1 LOGIN \"") + kLogin + "\" \"" + kPassword + "\""),
         ScriptStep::send("a1 OK signed in"), ScriptStep::expect("a2 SELECT \"INBOX\""),
         ScriptStep::send("* 1 EXISTS"), ScriptStep::send("a2 OK selected"),
         ScriptStep::expect("a3 UID STORE " + uid + " +FLAGS.SILENT (\\Deleted)"),
         ScriptStep::send("a3 NO [CANNOT] Permission denied"), ScriptStep::expect("a4 LOGOUT"),
         ScriptStep::send("* BYE"), ScriptStep::send("a4 OK bye")});
    ServerOutOfReach::point_at(fake.port());
    std::thread serving([&io] { io.run(); });
    pass();
    io.stop();
    serving.join();
    ServerOutOfReach::point_at(server->port());

    EXPECT_EQ(fake.mismatch(), "");
    EXPECT_EQ(shell.payloads("move-failed"),
              (std::vector<std::string>{R"("IMAP: no response: [CANNOT] Permission denied")"}));
    EXPECT_EQ(row_of(id), "purge inbox " + uid);
}

}  // namespace
}  // namespace vrk::test
