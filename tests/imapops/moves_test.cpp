// Moving letters and filing the Sent copy: against Dovecot (MOVE, the copy
// already filed, an odd Message-ID), and against the fake for servers without
// MOVE or UIDPLUS, refused STOREs and EXPUNGEs, long selections and folder
// names that must go as literals.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/mail/imap/uid_set.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"
#include "tests/imapops/mail_server.hpp"
#include "tests/imapops/trace_capture.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using test::ScriptStep;

constexpr ImapPace kQuickWaits{kRealSecond, std::chrono::milliseconds(1)};
// 2025-01-01 12:00:00 UTC, which make_letter writes as "Wed, 01 Jan 2025 12:00:00 +0000".
constexpr std::int64_t kJanuary2025 = 1735732800;

// Asks the server on the given session, so the count is what the mailbox holds now and not a
// cached figure. The move test reads its trace before calling this, to keep these commands out of
// the comparison.
std::size_t letters_in(asio::io_context& io, ImapSession& session, const std::string& folder) {
    auto found = test::run_async(io, search_uids(session, folder));
    if (!found) throw std::runtime_error(found.error().text());
    return found->uids.size();
}

// Dovecot supports MOVE, so the whole move must be a SELECT and a single UID MOVE. Comparing the
// full command list also rules out a stray CAPABILITY, COPY, STORE or EXPUNGE.
TEST(MovesOnDovecot, MoveTakesOneCommandAndTheLettersChangeFolder) {
    asio::io_context io;
    auto session = test::open_session(io, "ilya@example.org");
    for (const char* name : {"Src", "Dst"}) test::must_run(io, session, imap::Command("CREATE").string(name));
    test::append_letters(io, session, "Src",
                         {test::make_letter("a", "<m1@x>", kJanuary2025), test::make_letter("b", "<m2@x>", kJanuary2025),
                          test::make_letter("c", "<m3@x>", kJanuary2025)});
    auto found = test::run_async(io, search_uids(session, "Src"));
    ASSERT_TRUE(found);
    // Two of the three letters are taken, so the one left in Src shows that the move touches just
    // the UIDs it was given. The ranges below then count 1 and 2.
    std::vector<std::uint32_t> two(found->uids.begin(), found->uids.begin() + 2);

    // Started after the setup, so that CREATE, APPEND and the search do not appear among the
    // traced commands.
    test::TraceCapture trace;
    auto moved = test::run_async(io, move_or_copy(session, "Src", two, "Dst"));
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(trace.commands(), (std::vector<std::string>{"SELECT \"Src\"", "UID MOVE " + uid_set_string(two) + " \"Dst\""}));
    EXPECT_EQ(letters_in(io, session, "Src"), 1u);
    EXPECT_EQ(letters_in(io, session, "Dst"), 2u);
}

TEST(MovesOnDovecot, TheSentCopyIsFiledOnceReadAndFoundByItsMessageId) {
    asio::io_context io;
    const std::string address = "ilya@example.org";
    test::MailServer::serve_as_custom(address);
    auto session = test::open_session(io, address);
    test::must_run(io, session, imap::Command("CREATE").string("Sent"));
    // A provider that files sent mail itself has already put this one there.
    test::append_letters(io, session, "Sent", {test::make_letter("filed", "<filed@example.org>", kJanuary2025)});

    // The rows run in order on one mailbox and each count builds on the rows before it. Sent
    // starts with 1 letter: the filed id adds none (1), the new id adds one (2) and its repeat
    // none (2), the quoted id adds one (3) and its repeat none (3). The quotes, backslash and
    // spaces must be escaped in the search as well, or the last row would not find its own copy
    // and would count 4.
    const struct {
        std::string message_id;
        std::size_t letters_after;
    } cases[] = {
        {"<filed@example.org>", 1},
        {"<new@example.org>", 2},
        {"<new@example.org>", 2},  // the second copy of the same letter is not filed again
        {"<a \"quoted\" id\\with spaces@example.org>", 3},
        {"<a \"quoted\" id\\with spaces@example.org>", 3},
    };
    for (const auto& c : cases) {
        // append_to_sent gets an address and credentials rather than a session, so it makes its
        // own connection to the registered server. The outer session only observes the result.
        auto filed = test::run_async(io, append_to_sent(address, MailProvider::Custom, ImapAuth::Password{test::kMailPassword},
                                                        test::make_letter("copy", c.message_id, kJanuary2025),
                                                        c.message_id, std::nullopt, kQuickWaits));
        ASSERT_TRUE(filed) << c.message_id << ": " << filed.error().text();
        EXPECT_EQ(letters_in(io, session, "Sent"), c.letters_after) << c.message_id;
    }
    // The letter put there by the setup was appended without flags, so the check for the read mark
    // has to use a copy that append_to_sent filed itself.
    auto copy = test::uids_with_message_id(io, session, "Sent", "<new@example.org>");
    ASSERT_EQ(copy.size(), 1u);
    auto fetched = test::run_async(io, fetch_batch(session, copy));
    ASSERT_TRUE(fetched && fetched->size() == 1);
    EXPECT_TRUE(fetched->front().seen);
    // Five calls have run by now; a connection slot kept by one of them would leave fewer than 8
    // available.
    EXPECT_EQ(connection_semaphore("127.0.0.1", address)->available(), 8u) << "each copy logs out";
}

TEST(MovesOnDovecot, AMailboxWithoutSentGetsNoCopyAndLineEndsInTheIdAreRefused) {
    asio::io_context io;
    const std::string address = "lev@example.org";
    test::MailServer::serve_as_custom(address);
    auto filed = test::run_async(io, append_to_sent(address, MailProvider::Custom, ImapAuth::Password{test::kMailPassword},
                                                    test::make_letter("x", "<x@y>", kJanuary2025), "<x@y>",
                                                    std::nullopt, kQuickWaits));
    // No Sent folder was created for this login. Having nowhere to file the copy counts as
    // success, and the INBOX count below shows that the letter was not put there instead.
    EXPECT_TRUE(filed) << filed.error().text();
    auto session = test::open_session(io, address);
    EXPECT_EQ(letters_in(io, session, "INBOX"), 0u);

    // CR LF inside the id would end the command line and turn the rest into a command of its own,
    // here a DELETE. The id therefore has to be refused before connecting, which the empty trace
    // confirms.
    test::TraceCapture trace;
    auto injected = test::run_async(io, append_to_sent(address, MailProvider::Custom, ImapAuth::Password{test::kMailPassword},
                                                       "letter", "<x@y>\r\na9 DELETE INBOX", std::nullopt, kQuickWaits));
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().text(), "IMAP: validate: invalid character in input: '\\r'");
    EXPECT_TRUE(trace.commands().empty()) << "nothing is sent, no connection is made";

    // With both waits at an hour, a demo mailbox that entered any waiting path would hang the
    // test, so the refusal must come at once.
    auto demo = test::run_async(io, append_to_sent("demo@vorna.ru", MailProvider::Demo, ImapAuth::Password{"x"}, "letter",
                                                   "<x@y>", std::nullopt, ImapPace{std::chrono::hours(1), std::chrono::hours(1)}));
    ASSERT_FALSE(demo);
    EXPECT_EQ(demo.error().text(), "IMAP: у демо-ящика нет сервера");
}

TEST(MovesOnDovecot, ALetterSentFromASharedBoxIsFiledInTheBoxsSent) {
    asio::io_context io;
    auto owner = test::open_session(io, "nina@example.org");
    test::must_run(io, owner, imap::Command("CREATE").string("Sent"));
    // The rights are lookup, read, keep the seen mark and insert. Insert lets the guest APPEND,
    // and the seen right lets the copy arrive marked as read. Sent must already exist, as SETACL
    // works on an existing folder.
    for (const char* name : {"INBOX", "Sent"})
        test::must_run(io, owner, imap::Command("SETACL").string(name).string("oleg@example.org").atom("lrsi"));

    // Another provider reaches the box through the sender's own login, below the box's root.
    const std::string guest = "oleg@example.org";
    // The server is registered for the guest, not for the box's owner, because the connection is
    // made with the guest's login. The box's root, "Other Users/nina", follows the shared
    // namespace prefix in the Dovecot configuration.
    test::MailServer::serve_as_custom(guest);
    auto filed = test::run_async(io, append_to_sent(guest, MailProvider::Custom, ImapAuth::Password{test::kMailPassword},
                                                    test::make_letter("from the box", "<box@example.org>", kJanuary2025),
                                                    "<box@example.org>",
                                                    SharedBoxSender{"nina@example.org", "Other Users/nina"}, kQuickWaits));
    ASSERT_TRUE(filed) << filed.error().text();
    // Checked through the owner's session: what the guest reaches as a folder below "Other
    // Users/nina" is plain "Sent" here.
    EXPECT_EQ(test::uids_with_message_id(io, owner, "Sent", "<box@example.org>").size(), 1u);
    auto own = test::open_session(io, guest);
    EXPECT_EQ(letters_in(io, own, "INBOX"), 0u) << "nothing lands in the sender's own folders";

    // A Yandex box opens under a login of its own, which must be in the owner's domain.
    auto foreign = test::run_async(io, append_to_sent("anna@yandex.ru", MailProvider::Yandex, ImapAuth::Password{"x"},
                                                      "letter", "<y@x>", SharedBoxSender{"sales@other.ru", ""},
                                                      kQuickWaits));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().text(), "IMAP: общий ящик должен быть в домене yandex.ru");
}

// Client and fake server share one io_context, so run_async drives both sides of the conversation.
// Sign-in uses up tag a1, which is why the scripts in these tests start at a2.
class MovesOnFake : public ::testing::Test {
protected:
    Result<ImapSession> connect(test::FakeImapServer& server) {
        return test::run_async(io_, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                 ImapAuth::Password{"secret"}, kQuickWaits));
    }
    asio::io_context io_;
};

// The fallback must run in the order COPY, STORE, EXPUNGE and stop at the first refusal: marking
// or expunging before a confirmed copy could lose letters. The BAD reply to UID MOVE is what
// starts it. UIDs stay in the order given, 7,3,12.
TEST_F(MovesOnFake, WithoutMoveTheLettersAreCopiedMarkedAndExpungedByUid) {
    const std::string uidplus_only = "IMAP4rev1 LITERAL+ UIDPLUS";
    const std::vector<ScriptStep> selected = {ScriptStep::expect("a2 SELECT \"Src\""), ScriptStep::send("* 20 EXISTS"),
                                              ScriptStep::send("a2 OK selected"),
                                              ScriptStep::expect("a3 UID MOVE 7,3,12 \"Dst\""),
                                              ScriptStep::send("a3 BAD Unknown command")};
    // Puts a case's own steps after the common SELECT and refused UID MOVE. UIDPLUS is announced
    // at sign-in, so the script has no further CAPABILITY exchange.
    auto with = [&](std::vector<ScriptStep> rest) {
        auto script = selected;
        script.insert(script.end(), rest.begin(), rest.end());
        return test::after_sign_in(script, uidplus_only);
    };
    // UID EXPUNGE names the moved letters, so others in Src that already carry \Deleted are left
    // alone. In the refused cases the script ends at the refusal, since no later step may follow
    // it.
    const struct {
        const char* what;
        std::vector<ScriptStep> script;
        std::string expected;
    } cases[] = {
        {"the fallback",
         with({ScriptStep::expect("a4 UID COPY 7,3,12 \"Dst\""), ScriptStep::send("a4 OK [COPYUID 5 7,3,12 1:3] copied"),
               ScriptStep::expect("a5 UID STORE 7,3,12 +FLAGS.SILENT (\\Deleted)"), ScriptStep::send("a5 OK stored"),
               ScriptStep::expect("a6 UID EXPUNGE 7,3,12"), ScriptStep::send("* 3 EXPUNGE"),
               ScriptStep::send("a6 OK expunged")}),
         "успех"},
        {"a target that does not exist",
         with({ScriptStep::expect("a4 UID COPY 7,3,12 \"Dst\""),
               ScriptStep::send("a4 NO [TRYCREATE] Mailbox doesn't exist: Dst")}),
         "IMAP: no response: [TRYCREATE] Mailbox doesn't exist: Dst"},
        {"a refused STORE",
         with({ScriptStep::expect("a4 UID COPY 7,3,12 \"Dst\""), ScriptStep::send("a4 OK copied"),
               ScriptStep::expect("a5 UID STORE 7,3,12 +FLAGS.SILENT (\\Deleted)"),
               ScriptStep::send("a5 NO [READ-ONLY] Mailbox is read-only")}),
         "IMAP: no response: [READ-ONLY] Mailbox is read-only"},
        {"a refused EXPUNGE",
         with({ScriptStep::expect("a4 UID COPY 7,3,12 \"Dst\""), ScriptStep::send("a4 OK copied"),
               ScriptStep::expect("a5 UID STORE 7,3,12 +FLAGS.SILENT (\\Deleted)"), ScriptStep::send("a5 OK stored"),
               ScriptStep::expect("a6 UID EXPUNGE 7,3,12"), ScriptStep::send("a6 BAD Command not permitted")}),
         "IMAP: bad response: Command not permitted"},
    };
    for (const auto& c : cases) {
        test::FakeImapServer server(io_, test::fake_certificate(), c.script);
        auto session = connect(server);
        ASSERT_TRUE(session) << session.error().text();
        auto moved = test::run_async(io_, move_or_copy(*session, "Src", {7, 3, 12}, "Dst"));
        // Success and failure are folded into one string, so a single comparison covers both the
        // outcome and the exact error text.
        EXPECT_EQ(moved ? "успех" : moved.error().text(), c.expected) << c.what;
        EXPECT_EQ(server.mismatch(), "") << c.what;
    }
}

// Covers two operations: purge_letters works on chosen UIDs and needs UIDPLUS, while
// empty_trash_folder clears the whole folder and can use a plain EXPUNGE.
TEST_F(MovesOnFake, DeletionsForGoodAndTheEmptiedTrashFailOnEveryRefusal) {
    const std::vector<ScriptStep> selected = {ScriptStep::expect("a2 SELECT \"Src\""), ScriptStep::send("* 20 EXISTS"),
                                              ScriptStep::send("a2 OK selected")};
    // The trash is recognised by its \Trash attribute, as the name Bin shows. The steps stop at an
    // unanswered SELECT so that each case can supply its own EXISTS count.
    const std::vector<ScriptStep> trash_found = {
        ScriptStep::expect("a2 LIST \"\" \"*\""), ScriptStep::send("* LIST (\\HasNoChildren) \"/\" INBOX"),
        ScriptStep::send("* LIST (\\HasNoChildren \\Trash) \"/\" Bin"), ScriptStep::send("a2 OK listed"),
        ScriptStep::expect("a3 SELECT \"Bin\"")};
    auto with = [](std::vector<ScriptStep> head, std::vector<ScriptStep> rest, std::string capabilities) {
        head.insert(head.end(), rest.begin(), rest.end());
        return test::after_sign_in(head, capabilities);
    };
    const std::string uidplus = "IMAP4rev1 LITERAL+ UIDPLUS";
    const std::vector<ScriptStep> marked = {ScriptStep::expect("a3 UID STORE 7,3 +FLAGS.SILENT (\\Deleted)"),
                                            ScriptStep::send("a3 OK stored")};
    // Without UIDPLUS the purge asks for CAPABILITY once more and then gives up before any STORE,
    // so no letter is left marked for some later EXPUNGE. With 0 EXISTS the trash run ends after
    // SELECT, because 1:* has no message to refer to in an empty folder.
    const struct {
        const char* what;
        bool purge;  // else the trash is emptied
        std::vector<ScriptStep> script;
        std::string expected;
    } cases[] = {
        {"a deletion", true,
         with(test::joined({selected, marked}),
              {ScriptStep::expect("a4 UID EXPUNGE 7,3"), ScriptStep::send("a4 OK expunged")}, uidplus),
         "успех"},
        {"a refused STORE", true,
         with(selected,
              {ScriptStep::expect("a3 UID STORE 7,3 +FLAGS.SILENT (\\Deleted)"),
               ScriptStep::send("a3 NO [READ-ONLY] Mailbox is read-only")},
              uidplus),
         "IMAP: no response: [READ-ONLY] Mailbox is read-only"},
        {"a refused UID EXPUNGE", true,
         with(test::joined({selected, marked}),
              {ScriptStep::expect("a4 UID EXPUNGE 7,3"), ScriptStep::send("a4 NO Not now")}, uidplus),
         "IMAP: no response: Not now"},
        {"no UIDPLUS: nothing is marked", true,
         with(selected, {ScriptStep::expect("a3 CAPABILITY"), ScriptStep::send("* CAPABILITY IMAP4rev1"),
                         ScriptStep::send("a3 OK done")},
              "IMAP4rev1"),
         "IMAP: " + std::string(kPurgeUnsupportedText)},
        {"an empty trash: nothing is marked", false,
         with(trash_found, {ScriptStep::send("* 0 EXISTS"), ScriptStep::send("a3 OK selected")}, uidplus), "успех"},
        {"a trash whose STORE is refused", false,
         with(trash_found,
              {ScriptStep::send("* 4 EXISTS"), ScriptStep::send("a3 OK selected"),
               ScriptStep::expect("a4 STORE 1:* +FLAGS.SILENT (\\Deleted)"), ScriptStep::send("a4 NO Over quota")},
              uidplus),
         "IMAP: no response: Over quota"},
        {"a trash whose EXPUNGE is refused", false,
         with(trash_found,
              {ScriptStep::send("* 4 EXISTS"), ScriptStep::send("a3 OK selected"),
               ScriptStep::expect("a4 STORE 1:* +FLAGS.SILENT (\\Deleted)"), ScriptStep::send("a4 OK stored"),
               ScriptStep::expect("a5 EXPUNGE"), ScriptStep::send("a5 BAD Not permitted")},
              uidplus),
         "IMAP: bad response: Not permitted"},
    };
    for (const auto& c : cases) {
        test::FakeImapServer server(io_, test::fake_certificate(), c.script);
        {
            auto session = connect(server);
            ASSERT_TRUE(session) << session.error().text();
            auto done = c.purge ? test::run_async(io_, purge_letters(*session, "Src", {7, 3}))
                                : test::run_async(io_, empty_trash_folder(*session));
            EXPECT_EQ(done ? "успех" : done.error().text(), c.expected) << c.what;
        }
        // The inner scope has dropped the session, and waiting for the close lets the fake read
        // everything the client sent. Checking for a mismatch earlier could miss an extra command
        // sent after the last scripted step.
        test::run_until(io_, [&] { return server.client_closed(); });
        EXPECT_EQ(server.mismatch(), "") << c.what;
    }
}

// Without UIDPLUS the copied originals could only be removed by a plain EXPUNGE, which also
// deletes other letters marked \Deleted. So after the refused MOVE and a repeated CAPABILITY the
// move fails before copying, and no duplicates remain.
TEST_F(MovesOnFake, WithoutUidplusNothingIsCopiedAndTheMoveFails) {
    test::FakeImapServer server(
        io_, test::fake_certificate(),
        test::after_sign_in({ScriptStep::expect("a2 SELECT \"Src\""), ScriptStep::send("a2 OK selected"),
                             ScriptStep::expect("a3 UID MOVE 7 \"Dst\""), ScriptStep::send("a3 BAD Unknown command"),
                             ScriptStep::expect("a4 CAPABILITY"), ScriptStep::send("* CAPABILITY IMAP4rev1 LITERAL+ IDLE"),
                             ScriptStep::send("a4 OK done")},
                            "IMAP4rev1 LITERAL+"));
    {
        auto session = connect(server);
        ASSERT_TRUE(session) << session.error().text();
        auto moved = test::run_async(io_, move_or_copy(*session, "Src", {7}, "Dst"));
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().text(), "IMAP: " + std::string(kMoveUnsupportedText));
        EXPECT_EQ(server.mismatch(), "");
    }
    // With the session dropped the fake has seen every line the client sent.
    test::run_until(io_, [&] { return server.client_closed(); });
    // Nothing copied, nothing marked \Deleted: the letters and their marks stay as they were.
    for (const auto& line : server.received())
        for (const char* word : {"COPY", "STORE", "EXPUNGE"}) EXPECT_EQ(line.find(word), std::string::npos) << line;
}

TEST_F(MovesOnFake, ALongSelectionGoesAsSeveralCommandsOfBoundedLength) {
    std::vector<std::uint32_t> uids;
    // Written out one by one, 1500 seven-digit UIDs with their commas take 1500 * 8 - 1 = 11999
    // characters, more than the 8000 allowed for a line below. The assertion on the number of sets
    // makes sure the case really needs splitting.
    for (std::uint32_t uid = 1000000; uid < 1001500; ++uid) uids.push_back(uid);
    const auto sets = uid_set_chunks(uids);
    ASSERT_GT(sets.size(), 1u);
    std::vector<ScriptStep> script{ScriptStep::expect("a2 SELECT \"Src\""), ScriptStep::send("a2 OK selected")};
    int tag = 3;
    // One SELECT serves all the sets, and each set gets its own tag from a3 on. The sets come from
    // uid_set_chunks itself, so the script checks that move_or_copy sends them all in order; the
    // length limit is checked separately at the end.
    for (const auto& set : sets) {
        const std::string t = "a" + std::to_string(tag++);
        script.push_back(ScriptStep::expect(t + " UID MOVE " + set + " \"Dst\""));
        script.push_back(ScriptStep::send(t + " OK moved"));
    }
    test::FakeImapServer server(io_, test::fake_certificate(), test::after_sign_in(script));
    auto session = connect(server);
    ASSERT_TRUE(session) << session.error().text();
    auto moved = test::run_async(io_, move_or_copy(*session, "Src", uids, "Dst"));
    EXPECT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(server.mismatch(), "");
    for (const auto& line : server.received()) EXPECT_LT(line.size(), 8000u);
}

TEST_F(MovesOnFake, AServersFolderNameWithQuotesGoesAsALiteral) {
    const std::string letter = "Subject: x\r\nMessage-ID: <q@x>\r\n\r\nbody\r\n";
    // My "Sent" is 9 bytes with its space and quotes, hence {9}. The client's {9+} form does not
    // wait for a go-ahead, so the script has no continuation reply. The rest of the APPEND line
    // follows the name directly, and the 39-byte letter is announced as {39+}. The first empty
    // line is the letter's header separator; the second is the line end that closes the command.
    std::vector<ScriptStep> script = test::after_sign_in({
        ScriptStep::expect("a2 LIST \"\" \"*\""), ScriptStep::send("* LIST () \"/\" INBOX"),
        ScriptStep::send("* LIST (\\Sent) \"/\" {9}"), ScriptStep::send("My \"Sent\""), ScriptStep::send("a2 OK listed"),
        ScriptStep::expect("a3 SELECT {9+}"), ScriptStep::expect("My \"Sent\""), ScriptStep::send("a3 OK selected"),
        ScriptStep::expect("a4 UID SEARCH HEADER Message-ID \"<q@x>\""), ScriptStep::send("* SEARCH"),
        ScriptStep::send("a4 OK searched"), ScriptStep::expect("a5 APPEND {9+}"),
        ScriptStep::expect("My \"Sent\" (\\Seen) {" + std::to_string(letter.size()) + "+}"),
        ScriptStep::expect("Subject: x"), ScriptStep::expect("Message-ID: <q@x>"), ScriptStep::expect(""),
        ScriptStep::expect("body"), ScriptStep::expect(""), ScriptStep::send("a5 OK [APPENDUID 1 1] appended"),
        ScriptStep::expect("a6 LOGOUT"), ScriptStep::send("* BYE bye"), ScriptStep::send("a6 OK done")});
    test::FakeImapServer server(io_, test::fake_certificate(), script);
    // Must come before append_to_sent, which learns the fake's port from this registration. The
    // SMTP values just fill the structure, as the script holds nothing but IMAP.
    set_custom_servers("anna@example.org", Servers{"127.0.0.1", server.port(), "127.0.0.1", 465, ""});
    auto filed = test::run_async(io_, append_to_sent("anna@example.org", MailProvider::Custom, ImapAuth::Password{"secret"},
                                                     letter, "<q@x>", std::nullopt, kQuickWaits));
    EXPECT_TRUE(filed) << filed.error().text();
    // An empty mismatch also covers the end of the script: the search found nothing, the copy was
    // appended, and the connection was closed with LOGOUT.
    EXPECT_EQ(server.mismatch(), "");
}

}  // namespace
}  // namespace vrk::mail
