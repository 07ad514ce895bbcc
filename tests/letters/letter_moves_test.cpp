// Moves with their undo window against a real Dovecot: a move taken back
// before the window ends never reaches the server, while the same move left
// alone does; an action the moves do not know, a capitalised one included, is
// refused before anything is marked. The server step here is the test's own:
// it moves the letters still marked "trash" when the window ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"
#include "core/mail/imap/moves.hpp"
#include "tests/letters/letters_fixture.hpp"

namespace vrk::test {
namespace {

std::string letter(int n) {
    return "From: Robot <robot@service.example>\r\nTo: letters@example.org\r\nSubject: Письмо " +
           std::to_string(n) + "\r\nDate: Thu, 05 Mar 2026 10:0" + std::to_string(n) +
           ":00 +0000\r\nMessage-ID: <move-" + std::to_string(n) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           "Текст письма.\r\n";
}

class MovesOnDovecot : public LettersOnDovecot {
  protected:
    // Replaces the step that runs when a window ends. It reads the marks at that moment rather
    // than when the move was asked for, which is how a move taken back in between drops out. The
    // server is changed first and the local row after it.
    MovesOnDovecot() {
        moves->execute_moves =
            [this](const shell::AppHandle& app,
                   std::optional<std::vector<std::int64_t>> ids) -> boost::asio::awaitable<void> {
            auto marked = co_await app.runtime().run_blocking(
                [this] { return mail::list_pending_outgoing(state->store()); });
            EXPECT_TRUE(marked.ok());
            std::vector<std::uint32_t> uids;
            std::vector<std::int64_t> letters;
            for (const auto& move : *marked) {
                // A letter is taken only if it is still marked and belongs to this window. A call
                // without ids takes nothing, so letters marked by another move are left for their
                // own step.
                if (move.pending != "trash" || !ids ||
                    std::find(ids->begin(), ids->end(), move.id) == ids->end())
                    continue;
                uids.push_back(move.uid);
                letters.push_back(move.id);
            }
            // With nothing left to move, no session is opened at all.
            if (!uids.empty()) {
                auto s = co_await session();
                auto moved = co_await mail::move_or_copy(s, "INBOX", uids, "Trash");
                EXPECT_TRUE(moved.ok()) << moved.error().text();
                for (auto id : letters)
                    EXPECT_TRUE(mail::move_message_local(state->store(), id, "trash").ok());
            }
            // Counted last, and also when nothing was moved, so a test that has waited for the
            // step can check the server and the store at once.
            std::lock_guard lock(steps_mu);
            ++steps_run;
            steps_cv.notify_all();
        };
    }

    // The count runs over the whole test and is not reset: the first window is awaited with 1, the
    // second with 2.
    void wait_for_steps(int count) {
        std::unique_lock lock(steps_mu);
        steps_cv.wait(lock, [&] { return steps_run >= count; });
    }

    // An empty result means that the letter carries no mark. A failed query returns the same but
    // also fails the test, so the two cannot be confused.
    std::optional<std::string> mark_of(std::int64_t id) {
        auto conn = state->store().lock();
        auto mark = conn->query_row("SELECT pending FROM messages WHERE id = ?1", {id},
                                    [](const store::Row& r) { return r.opt_text(0); });
        EXPECT_TRUE(mark.ok());
        return mark.ok() ? *mark : std::nullopt;
    }

    // Guards steps_run, which the step raises while the test waits for it.
    std::mutex steps_mu;
    std::condition_variable steps_cv;
    int steps_run = 0;
};

TEST_F(MovesOnDovecot, AMoveTakenBackWithinTheWindowLeavesTheServerUntouched) {
    // The step moves letters into Trash on the server, so the folder has to exist before a window
    // ends.
    imap("CREATE", {mail::imap::Command("CREATE").string("Trash")});
    append("INBOX", letter(1));
    append("INBOX", letter(2));
    sync();
    const auto first = letter_id("move-1@example.org");
    const auto second = letter_id("move-2@example.org");
    // Synchronising may already have sent updates, so later checks look only at the payloads after
    // this position.
    const auto told = shell.payloads("mail-updated").size();

    // The name must match exactly: a capital letter, an unknown word and a trailing space are each
    // refused. The three checks after the loop show that a refusal leaves no mark, sends no update
    // and opens no window.
    for (const char* action : {"Trash", "junk", "trash "}) {
        EXPECT_EQ(answer("move_messages", {{"ids", {first}}, {"action", action}}),
                  "error: разбор письма: неизвестное действие " + std::string(action));
    }
    EXPECT_EQ(mark_of(first), std::nullopt);
    EXPECT_EQ(shell.payloads("mail-updated").size(), told);
    EXPECT_EQ(windows.held(), 0u);

    // Id 404 belongs to no stored letter and does not stop the move of the other one. The update
    // still reports 2, the number of ids passed, and the undo reports 1, hence the payloads "2"
    // and "1" below.
    EXPECT_EQ(answer("move_messages", {{"ids", {first, 404}}, {"action", "trash"}}), "null");
    EXPECT_EQ(mark_of(first), "trash");
    // Waits until the window is really open, so that the undo falls inside it.
    windows.wait_until_held(1);
    EXPECT_EQ(answer("undo_move", {{"ids", {first}}}), "null");
    EXPECT_EQ(mark_of(first), std::nullopt);
    auto payloads = shell.payloads("mail-updated");
    EXPECT_EQ(std::vector<std::string>(payloads.begin() + static_cast<std::ptrdiff_t>(told),
                                       payloads.end()),
              (std::vector<std::string>{"2", "1"}));

    // The window ends: the step finds nothing marked.
    windows.release_first();
    // Without this wait the folder counts below would hold simply because the step had not run
    // yet.
    wait_for_steps(1);
    EXPECT_EQ(on_server("INBOX"), 2u);
    EXPECT_EQ(on_server("Trash"), 0u);

    // The same move left alone reaches the server when the window ends.
    EXPECT_EQ(answer("move_messages", {{"ids", {second}}, {"action", "trash"}}), "null");
    windows.wait_until_held(1);
    // While the window is open the move exists only as a mark in the store, so the server still
    // has both letters.
    EXPECT_EQ(on_server("INBOX"), 2u);
    windows.release_first();
    wait_for_steps(2);
    EXPECT_EQ(on_server("INBOX"), 1u);
    EXPECT_EQ(on_server("Trash"), 1u);
    EXPECT_EQ(mark_of(second), std::nullopt);
}

}  // namespace
}  // namespace vrk::test
