// Listing and fetching letters: against Dovecot (120 letters in runs of 50, a
// letter cut at 192 KiB, an empty folder) and against the fake for what a
// server may send or fail to send (no UIDVALIDITY, no size, a bad date, a run
// that never ends, a stream cut inside a literal, a malformed line).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/uid_set.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"
#include "tests/imapops/mail_server.hpp"
#include "tests/imapops/trace_capture.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using test::ScriptStep;

// Checks the two steps of reading a folder: search_uids selects it and collects the UIDs, then
// fetch_batch asks for those letters in runs of at most 50 and parses them. Against Dovecot, the
// captured trace shows which commands were really sent. Against the fake, a script fixes both
// sides of the talk, so gaps, silence and broken answers can be produced at will. One unreadable
// letter is skipped with a warning, while a broken stream or a missed deadline fails the whole
// call. The last test covers the server's date format on its own.
constexpr ImapPace kQuick{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
constexpr std::int64_t kJanuary2025 = 1735732800;  // 2025-01-01 12:00:00 UTC
constexpr const char* kFetchItems = "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[]<0.196608>)";

// Counts the commas between "UID FETCH " and " (" and adds one: "UID FETCH 10,11,12 (UID" gives 2
// + 1 = 3. It expects UIDs written out one by one; a range such as 1:50 would count as a single
// one.
std::size_t uid_count(const std::string& fetch_command) {
    const std::string set = fetch_command.substr(std::string("UID FETCH ").size(),
                                                 fetch_command.find(" (") - std::string("UID FETCH ").size());
    return static_cast<std::size_t>(std::count(set.begin(), set.end(), ',')) + 1;
}

TEST(ListingOnDovecot, UidsAndLettersInRunsOfFifty) {
    asio::io_context io;
    auto session = test::open_session(io, "gleb@example.org");
    test::must_run(io, session, imap::Command("CREATE").string("Batch"));
    test::must_run(io, session, imap::Command("CREATE").string("Empty"));
    std::vector<std::string> letters;
    for (int i = 0; i < 120; ++i)
        letters.push_back(test::make_letter("Письмо " + std::to_string(i), "<batch-" + std::to_string(i) + "@example.org>",
                                            kJanuary2025 + i));
    // The \Seen flag set here is what the check of first.seen at the end reads back.
    test::append_letters(io, session, "Batch", letters, "(\\Seen)");

    // Started after the folders and letters are in place, so the CREATE and APPEND commands do not
    // appear in it.
    test::TraceCapture trace;
    auto empty = test::run_async(io, search_uids(session, "Empty"));
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_TRUE(empty->uids.empty());
    EXPECT_NE(empty->uid_validity, 0u);
    EXPECT_EQ(trace.commands(), (std::vector<std::string>{"SELECT \"Empty\""})) << "no search in an empty folder";

    auto found = test::run_async(io, search_uids(session, "Batch"));
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->uids.size(), 120u);

    auto fetched = test::run_async(io, fetch_batch(session, found->uids));
    ASSERT_TRUE(fetched) << fetched.error().text();
    ASSERT_EQ(fetched->size(), 120u);
    // The trace still holds the SELECT and search commands, so only the fetches are counted: 120
    // letters make runs of 50, 50 and 20.
    std::vector<std::size_t> runs;
    for (const auto& command : trace.commands())
        if (command.starts_with("UID FETCH ")) runs.push_back(uid_count(command));
    EXPECT_EQ(runs, (std::vector<std::size_t>{50, 50, 20}));
    const ParsedLetter& first = fetched->front();
    EXPECT_EQ(first.subject, "Письмо 0");
    EXPECT_EQ(first.message_id, "batch-0@example.org");
    EXPECT_EQ(first.date, kJanuary2025);
    EXPECT_TRUE(first.seen);
    EXPECT_TRUE(first.full_loaded);
    EXPECT_EQ(first.size, static_cast<std::int64_t>(letters[0].size()));
}

TEST(ListingOnDovecot, ALargeLetterArrivesCutWithItsWholeSize) {
    asio::io_context io;
    auto session = test::open_session(io, "gleb@example.org");
    test::must_run(io, session, imap::Command("CREATE").string("Large"));
    std::string letter = test::make_letter("Большое", "<large@example.org>", kJanuary2025, 300000);
    // Pads with dots just before the last two bytes, which stay at the end. A letter of 299,950
    // bytes would get 50 dots. The generated letter must not be longer than 300,000, because the
    // subtraction is unsigned.
    letter.insert(letter.size() - 2, 300000 - letter.size(), '.');  // exactly 300,000 bytes
    test::append_letters(io, session, "Large", {letter});
    auto found = test::run_async(io, search_uids(session, "Large"));
    ASSERT_TRUE(found && found->uids.size() == 1);
    test::TraceCapture trace;
    auto fetched = test::run_async(io, fetch_batch(session, found->uids));
    ASSERT_TRUE(fetched) << fetched.error().text();
    ASSERT_EQ(fetched->size(), 1u);
    // The size is the one the server states for the whole letter, not the number of bytes that
    // arrived.
    EXPECT_EQ(fetched->front().size, 300000);
    const auto received = trace.received();
    // The trace shows the literal's length and a placeholder in place of its content, so both are
    // looked for in one line.
    EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const std::string& line) {
        return line.find("BODY[]<0> {196608}") != std::string::npos && line.find("<196608 байт>") != std::string::npos;
    })) << "only the first 196,608 bytes travel";
    // 196,608 of 300,000 bytes arrived, so the letter is not complete. The headers come first in a
    // letter, which is why the subject is still readable.
    EXPECT_FALSE(fetched->front().full_loaded);
    EXPECT_FALSE(fetched->front().seen);
    EXPECT_EQ(fetched->front().subject, "Большое");
}

class ListingOnFake : public ::testing::Test {
protected:
    // Signs in at the default pace, so a test that shortens the deadlines does so for the fetch
    // alone.
    Result<ImapSession> connect(test::FakeImapServer& server) {
        return test::run_async(io_, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                 ImapAuth::Password{"secret"}));
    }
    // The fake and the client run on the same context, so waiting for the client also lets the
    // fake play its script.
    asio::io_context io_;
};

TEST_F(ListingOnFake, WhatTheServerLeavesOutHasItsDefaults) {
    const std::string dated = "Subject: dated\r\nDate: Wed, 01 Jan 2025 12:00:00 +0000\r\n\r\nhello";
    const std::string undated = "Subject: undated\r\n\r\nno date header";
    test::FakeImapServer server(
        io_, test::fake_certificate(),
        test::after_sign_in(test::joined({
            {ScriptStep::expect("a2 SELECT \"INBOX\""), ScriptStep::send("* 3 EXISTS"), ScriptStep::send("a2 OK [READ-WRITE] selected"),
             ScriptStep::expect("a3 UID SEARCH ALL"), ScriptStep::send("* SEARCH 10 11 12"), ScriptStep::send("a3 OK searched"),
             ScriptStep::expect(std::string("a4 UID FETCH 10,11,12,13 ") + kFetchItems),
             ScriptStep::send("* 1 FETCH (FLAGS (\\Seen))")},  // news of another letter: passed over
            test::literal_response("* 1 FETCH (UID 10 FLAGS (\\Seen \\Answered) INTERNALDATE \"01-Jan-2025 12:00:00 +0000\" BODY[]<0>",
                           dated),
            test::literal_response("* 2 FETCH (UID 11 INTERNALDATE \"yesterday\" RFC822.SIZE 999 BODY[]<0>", undated),
            test::literal_response("* 3 FETCH (UID 12 FLAGS () BODY[]<0>", ""),  // the parser refuses it
            {ScriptStep::send("a4 OK fetched")},  // UID 13 was expunged meanwhile: no response for it
        })));
    auto session = connect(server);
    ASSERT_TRUE(session) << session.error().text();
    auto found = test::run_async(io_, search_uids(*session, "INBOX"));
    ASSERT_TRUE(found) << found.error().text();
    // The SELECT answer carried no UIDVALIDITY, and 0 stands for that.
    EXPECT_EQ(found->uid_validity, 0u);
    EXPECT_EQ(found->uids, (std::vector<std::uint32_t>{10, 11, 12}));

    test::LogCapture log("imap");
    auto fetched = test::run_async(io_, fetch_batch(*session, {10, 11, 12, 13}));
    ASSERT_TRUE(fetched) << fetched.error().text();
    EXPECT_EQ(server.mismatch(), "");
    // Four letters were asked for and two come back: UID 12 is refused by the parser and UID 13
    // got no response. Only the refused one leaves a log line.
    ASSERT_EQ(fetched->size(), 2u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning пропускаю письмо: разбор письма: uid 12: не MIME"}));
    const ParsedLetter& first = (*fetched)[0];
    EXPECT_EQ(first.uid, 10u);
    EXPECT_TRUE(first.seen);
    // This letter has 62 bytes. With no stated size to compare against, what arrived counts as the
    // whole letter.
    EXPECT_EQ(first.size, static_cast<std::int64_t>(dated.size())) << "no RFC822.SIZE: the bytes received";
    EXPECT_TRUE(first.full_loaded);
    const ParsedLetter& second = (*fetched)[1];
    EXPECT_EQ(second.uid, 11u);
    EXPECT_EQ(second.date, 0) << "neither a Date header nor a readable INTERNALDATE";
    // The server states 999 bytes but sends 34, so the stated size is kept and the letter counts
    // as cut.
    EXPECT_EQ(second.size, 999);
    EXPECT_FALSE(second.full_loaded);
    EXPECT_FALSE(second.seen);
}

TEST_F(ListingOnFake, ARunThatNeverEndsFailsTheWholeCall) {
    std::vector<std::uint32_t> uids;
    for (std::uint32_t uid = 1; uid <= 120; ++uid) uids.push_back(uid);
    const std::span<const std::uint32_t> all(uids);
    // The first run ends with OK and no letters, which is no error, so the client goes on to the
    // second. That one is never answered, and the script has no third because the call must stop
    // there.
    test::FakeImapServer server(
        io_, test::fake_certificate(),
        test::after_sign_in({ScriptStep::expect("a2 UID FETCH " + uid_set_string(all.subspan(0, 50)) + " " + kFetchItems),
                             ScriptStep::send("a2 OK nothing of these is left"),
                             ScriptStep::expect("a3 UID FETCH " + uid_set_string(all.subspan(50, 50)) + " " + kFetchItems)}));
    auto session = connect(server);
    ASSERT_TRUE(session) << session.error().text();
    // With a step of 1 ms the 240-step deadline passes in about a quarter of a second, while the
    // error text still names the nominal 240 s.
    auto fetched = test::run_async(io_, fetch_batch(*session, uids, kQuick));
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().text(), "IMAP: сервер не отвечает (загрузка писем) — timeout 240 с");
    EXPECT_EQ(server.mismatch(), "");
}

TEST_F(ListingOnFake, ABrokenStreamGivesAnImapErrorAndNoLetters) {
    const struct {
        const char* what;
        std::vector<ScriptStep> answer;
        std::string expected;
    } cases[] = {
        {"cut inside a literal",
         {ScriptStep::send("* 1 FETCH (UID 5 BODY[]<0> {1000}"), ScriptStep::send("Subject: cut"), ScriptStep::close()},
         "IMAP: connection lost"},
        {"a malformed line",
         {ScriptStep::send("* 1 FETCH (UID 5 BODY[]<0> \"unterminated"), ScriptStep::send("a2 OK")},
         "IMAP: parse: unterminated quoted string"},
        {"a list that never closes", {ScriptStep::send("* 1 FETCH (UID 5 FLAGS (\\Seen)")}, "IMAP: parse: unterminated list"},
        {"a bad literal length", {ScriptStep::send("* 1 FETCH (UID 5 BODY[] {12x}")}, "IMAP: parse: bad literal length"},
    };
    // Every case needs a fresh server and session, because the error closes the connection, as the
    // last check in the loop confirms. After a malformed answer the client cannot tell where the
    // next response begins, so even the "a2 OK" in the second case does not save the command.
    for (const auto& c : cases) {
        std::vector<ScriptStep> script{ScriptStep::expect(std::string("a2 UID FETCH 5 ") + kFetchItems)};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        test::FakeImapServer server(io_, test::fake_certificate(), test::after_sign_in(script));
        auto session = connect(server);
        ASSERT_TRUE(session) << session.error().text();
        auto fetched = test::run_async(io_, fetch_batch(*session, {5}));
        ASSERT_FALSE(fetched) << c.what;
        EXPECT_EQ(fetched.error().text(), c.expected) << c.what;
        EXPECT_FALSE(session->client().is_open()) << c.what;
    }
}

TEST(InternalDate, ReadsTheServersFormOrGivesZero) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"01-Jan-2025 12:00:00 +0000", kJanuary2025},
        {"17-Jul-1996 02:44:25 -0700", 837596665},
        {" 7-Jul-1996 02:44:25 +0300", 836696665},
        {"7-jul-1996 02:44:25 +0300", 836696665},
        {"29-Feb-2024 00:00:00 +0000", 1709164800},
        {"29-Feb-2023 00:00:00 +0000", 0},
        {"01-Foo-2025 12:00:00 +0000", 0},
        {"01-Jan-2025 12:00:00", 0},
        {"01-Jan-2025 25:00:00 +0000", 0},
        {"", 0},
        {"yesterday", 0},
    };
    // The zone is subtracted: 02:44:25 -0700 is 09:44:25 UTC. A one-digit day may be padded with a
    // space or not, and the month may be in lower case. An impossible day or hour, an unknown
    // month or a missing zone gives 0 instead of a guess.
    for (const auto& c : cases) EXPECT_EQ(imap::internal_date_seconds(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace vrk::mail
