// The login-code poll: on the fake, a code letter found in the spam folder and
// brought to the inbox, a session kept between polls, a search that never
// ends; on Dovecot, freshness, the latest letter and the read mark; and the
// search date as a table.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/login_code.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"
#include "tests/imapops/mail_server.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using test::ScriptStep;

// Checks the poll that looks for a letter with a login code and returns its subject.
// find_code_letter searches the inbox, and the spam folder too if asked, by date and sender; it
// then fetches the newest candidates and lets the accept function judge their subjects. The caller
// owns the slot: a poll that finds nothing leaves its open session there for the next one, while a
// hit or a failure leaves it empty. Servers are looked up by address, so every test that connects
// sets them before polling. The scripts on the fake fix the exact order of commands.
constexpr ImapPace kQuickWaits{kRealSecond, std::chrono::milliseconds(1)};
// Shortens the deadlines as well: 40 steps of 1 ms pass in 40 ms instead of 40 s.
constexpr ImapPace kQuick{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
constexpr std::int64_t kSince = 1741168800;  // 2025-03-05 10:00:00 UTC
// BODY.PEEK leaves the read mark alone, so letters that are looked at but not chosen stay unread.
constexpr const char* kFetchItems = "(UID FLAGS INTERNALDATE RFC822.SIZE BODY.PEEK[]<0.196608>)";

bool is_code(std::string_view subject) { return subject.starts_with("Код"); }

// The default sender has a display name and mixed letter case, so that the scripts can check it is
// reduced to the bare lowercase address. The password is the one the fake's sign-in expects.
CodeLetterSearch search_for(const std::string& address, bool also_junk, std::int64_t since = kSince,
                            const std::string& sender = "Сервис чатов <NoReply@Chat.Example>") {
    return CodeLetterSearch{"acc-1", MailProvider::Custom, address, ImapAuth::Password{"secret"}, sender, is_code,
                            since, also_junk};
}

TEST(LoginCodeOnFake, ACodeLetterInSpamIsBroughtToTheInboxAndItsSubjectReturned) {
    asio::io_context io;
    const std::string letter = "From: noreply@chat.example\r\nSubject: Код входа: 123456\r\n"
                               "Date: Wed, 05 Mar 2025 10:00:05 +0000\r\n\r\nВаш код 123456\r\n";
    const std::string search = "UID SEARCH SINCE 04-Mar-2025 FROM \"noreply@chat.example\"";
    // LIST is sent because the spam folder has to be found by its role; the next test does not ask
    // for spam and has no LIST. The inbox comes first, and only its empty result leads to Spam.
    // The hit is then moved from there to INBOX, and the session logs out.
    test::FakeImapServer server(
        io, test::fake_certificate(),
        test::after_sign_in(test::joined({
            {ScriptStep::expect("a2 LIST \"\" \"*\""), ScriptStep::send("* LIST () \"/\" INBOX"),
             ScriptStep::send("* LIST (\\Junk) \"/\" Spam"), ScriptStep::send("a2 OK listed"),
             ScriptStep::expect("a3 SELECT \"INBOX\""), ScriptStep::send("* 2 EXISTS"), ScriptStep::send("a3 OK selected"),
             ScriptStep::expect("a4 " + search), ScriptStep::send("* SEARCH"), ScriptStep::send("a4 OK searched"),
             ScriptStep::expect("a5 SELECT \"Spam\""), ScriptStep::send("* 1 EXISTS"), ScriptStep::send("a5 OK selected"),
             ScriptStep::expect("a6 " + search), ScriptStep::send("* SEARCH 41"), ScriptStep::send("a6 OK searched"),
             ScriptStep::expect(std::string("a7 UID FETCH 41 ") + kFetchItems)},
            test::literal_response("* 1 FETCH (UID 41 FLAGS () BODY[]<0>", letter),
            {ScriptStep::send("a7 OK fetched"), ScriptStep::expect("a8 SELECT \"Spam\""), ScriptStep::send("a8 OK selected"),
             ScriptStep::expect("a9 UID MOVE 41 \"INBOX\""), ScriptStep::send("a9 OK moved"),
             ScriptStep::expect("a10 LOGOUT"), ScriptStep::send("* BYE"), ScriptStep::send("a10 OK bye")},
        })));
    // The port is known only once the fake exists, so this comes after its construction and before
    // the poll.
    set_custom_servers("anna@example.org", Servers{"127.0.0.1", server.port(), "127.0.0.1", 465, ""});
    std::optional<ImapSession> slot;
    auto subject = test::run_async(io, find_code_letter(search_for("anna@example.org", true), slot, kQuickWaits));
    EXPECT_EQ(subject, "Код входа: 123456");
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(server.mismatch(), "");
}

TEST(LoginCodeOnFake, APollThatFindsNothingKeepsItsSessionForTheNext) {
    asio::io_context io;
    // Dated 09:58:20, which is 100 seconds before kSince, and still accepted: a letter may be
    // slightly older than the moment the code was asked for.
    const std::string letter = "Subject: Код 111\r\nDate: Wed, 05 Mar 2025 09:58:20 +0000\r\n\r\n111\r\n";
    // "not an address" gives no sender criterion: the 8 newest letters since the date are looked at.
    const std::string search = "UID SEARCH SINCE 04-Mar-2025";
    // The first poll meets 0 EXISTS and sends no search. The second starts at tag a3 on the same
    // connection, gets 12 UIDs and fetches the highest eight, 12 down to 5. Only UID 5 is
    // answered. Being in the inbox already, it is marked read where a spam letter would be moved.
    test::FakeImapServer server(
        io, test::fake_certificate(),
        test::after_sign_in(test::joined({
            {ScriptStep::expect("a2 SELECT \"INBOX\""), ScriptStep::send("* 0 EXISTS"), ScriptStep::send("a2 OK selected"),
             ScriptStep::expect("a3 SELECT \"INBOX\""), ScriptStep::send("* 12 EXISTS"), ScriptStep::send("a3 OK selected"),
             ScriptStep::expect("a4 " + search), ScriptStep::send("* SEARCH 1 2 3 4 5 6 7 8 9 10 11 12"),
             ScriptStep::send("a4 OK searched"),
             ScriptStep::expect(std::string("a5 UID FETCH 12,11,10,9,8,7,6,5 ") + kFetchItems)},
            test::literal_response("* 5 FETCH (UID 5 FLAGS () BODY[]<0>", letter),
            {ScriptStep::send("a5 OK fetched"), ScriptStep::expect("a6 SELECT \"INBOX\""), ScriptStep::send("a6 OK selected"),
             ScriptStep::expect("a7 UID STORE 5 +FLAGS.SILENT (\\Seen)"), ScriptStep::send("a7 OK stored"),
             ScriptStep::expect("a8 LOGOUT"), ScriptStep::send("* BYE"), ScriptStep::send("a8 OK bye")},
        }),
                            "IMAP4rev1 LITERAL+ UIDPLUS MOVE", "zoya@example.org"));
    set_custom_servers("zoya@example.org", Servers{"127.0.0.1", server.port(), "127.0.0.1", 465, ""});
    std::optional<ImapSession> slot;
    auto first = test::run_async(
        io, find_code_letter(search_for("zoya@example.org", false, kSince, "not an address"), slot, kQuickWaits));
    EXPECT_EQ(first, std::nullopt);
    // ASSERT, because the second poll depends on this session; the fake's mismatch explains a
    // failure.
    ASSERT_TRUE(slot.has_value()) << server.mismatch();
    auto second = test::run_async(
        io, find_code_letter(search_for("zoya@example.org", false, kSince, "not an address"), slot, kQuickWaits));
    EXPECT_EQ(second, "Код 111");
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(server.accepted(), 1u) << "the second poll signs in no more";
    EXPECT_EQ(server.mismatch(), "");
}

TEST(LoginCodeOnFake, ASearchThatNeverEndsIsLoggedAndLeavesTheSlotEmpty) {
    asio::io_context io;
    // The script ends after SELECT, so the client waits for an answer that never comes.
    test::FakeImapServer server(io, test::fake_certificate(),
                                test::after_sign_in({ScriptStep::expect("a2 SELECT \"INBOX\"")}, "IMAP4rev1 LITERAL+",
                                                    "olga@example.org"));
    set_custom_servers("olga@example.org", Servers{"127.0.0.1", server.port(), "127.0.0.1", 465, ""});
    // The session of an earlier poll, so that only the search runs under the shortened deadline.
    std::optional<ImapSession> slot;
    auto opened = test::run_async(io, imap_connect("127.0.0.1", server.port(), "olga@example.org",
                                                   ImapAuth::Password{"secret"}));
    ASSERT_TRUE(opened) << opened.error().text();
    // The session is moved into the slot, which from here on is its only owner.
    slot.emplace(std::move(*opened));
    test::LogCapture log("imap");
    auto subject = test::run_async(io, find_code_letter(search_for("olga@example.org", false), slot, kQuick));
    EXPECT_EQ(subject, std::nullopt);
    // A session that ran into its deadline is dropped, since a late answer could be taken for that
    // of the next command.
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "info письмо с кодом acc-1: IMAP: сервер не отвечает (поиск письма с кодом) — timeout 40 с"}));

    // A demo mailbox: nothing, no network, no log line.
    auto demo = test::run_async(io, find_code_letter(CodeLetterSearch{"acc-2", MailProvider::Demo, "demo@vorna.ru",
                                                                      ImapAuth::Password{"x"}, "", is_code, kSince, true},
                                                     slot, kQuickWaits));
    EXPECT_EQ(demo, std::nullopt);
    // Still the one line from the timeout above, so the demo poll added none.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(LoginCodeOnDovecot, TheLatestFreshCodeLetterIsChosenAndOnlyItMarkedRead) {
    asio::io_context io;
    const std::string address = "yana@example.org";
    test::MailServer::serve_as_custom(address);
    auto session = test::open_session(io, address);
    test::must_run(io, session, imap::Command("CREATE").string("Junk"));
    // Taken from the real clock, and the letters are dated relative to it, so the test does not
    // depend on the day it runs.
    const std::int64_t since = std::time(nullptr);
    const std::string from = "noreply@chat.example";
    // Only one letter should win. 1002 is 100 seconds early, but 1003 is later; the greeting is
    // later still, but its subject is not accepted; 1005 is the latest, but comes from another
    // sender.
    test::append_letters(io, session, "INBOX",
                         {test::make_letter("Код 1001", "<c1@x>", since - 121, 600, from),
                          test::make_letter("Код 1002", "<c2@x>", since - 100, 600, from),
                          test::make_letter("Код 1003", "<c3@x>", since + 30, 600, from),
                          test::make_letter("Привет", "<c4@x>", since + 40, 600, from),
                          test::make_letter("Код 1005", "<c5@x>", since + 50, 600, "someone@else.example")});
    // Later than the inbox letters and from the right sender, so it would win if spam were
    // searched without being asked for.
    test::append_letters(io, session, "Junk", {test::make_letter("Код 2001", "<j1@x>", since + 60, 600, from)});

    auto search = search_for(address, false, since, from);
    // search_for fills in the fake's password, which has to be replaced for Dovecot.
    search.auth = ImapAuth::Password{test::kMailPassword};
    std::optional<ImapSession> slot;
    auto subject = test::run_async(io, find_code_letter(search, slot, kQuickWaits));
    EXPECT_EQ(subject, "Код 1003");

    auto inbox = test::run_async(io, search_uids(session, "INBOX"));
    ASSERT_TRUE(inbox);
    // Reads the flags through the separate session opened at the start, so the check does not rely
    // on what the poll itself reports.
    auto letters = test::run_async(io, fetch_batch(session, inbox->uids));
    ASSERT_TRUE(letters);
    std::vector<std::string> read;
    for (const auto& letter : *letters)
        if (letter.seen) read.push_back(letter.subject);
    EXPECT_EQ(read, (std::vector<std::string>{"Код 1003"}));

    // The spam folder is searched only when asked, and its letter comes to the inbox.
    auto ignored = search;
    // Accepts only the subject of the letter in Junk, so nothing in the inbox can satisfy the
    // poll.
    ignored.accept = [](std::string_view s) { return s == "Код 2001"; };
    EXPECT_EQ(test::run_async(io, find_code_letter(ignored, slot, kQuickWaits)), std::nullopt);
    ignored.also_junk = true;
    EXPECT_EQ(test::run_async(io, find_code_letter(ignored, slot, kQuickWaits)), "Код 2001");
    // None left in Junk and one in INBOX shows that the letter was moved, not copied.
    EXPECT_EQ(test::uids_with_message_id(io, session, "Junk", "<j1@x>").size(), 0u);
    EXPECT_EQ(test::uids_with_message_id(io, session, "INBOX", "<j1@x>").size(), 1u);
}

TEST(LoginCode, TheSearchDateIsTheUtcDayBeforeSince) {
    const struct {
        std::int64_t since;
        const char* date;
    } dates[] = {
        {1741134600, "04-Mar-2025"},  // 2025-03-05 00:30 UTC
        {1741217400, "04-Mar-2025"},  // 2025-03-05 23:30 UTC
        {1735693200, "31-Dec-2024"},  // 2025-01-01 01:00 UTC
        {1709251200, "29-Feb-2024"},  // 2024-03-01 00:00 UTC
    };
    // IMAP's SINCE compares whole days and ignores time and zone, so starting a day early keeps
    // letters from just before midnight or filed under another zone's date. Both 00:30 and 23:30
    // on 5 March give 4 March, and 1 March 2024 goes back to the leap day.
    for (const auto& c : dates) EXPECT_EQ(code_search_date(c.since), c.date) << c.since;
}

}  // namespace
}  // namespace vrk::mail
