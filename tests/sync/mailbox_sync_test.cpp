// Whole runs of a mailbox against Dovecot: 1,000 new letters in a fast pass
// of the newest 300 and a history pass, with the events the front end gets;
// a demo and an unknown account; a connection cut in the middle; a damaged
// letter; encoded subjects and names; and a run that overruns its 20 minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/sync/mailbox_sync.hpp"
#include "tests/parse/encoded_word_forms.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/sync/cutting_proxy.hpp"
#include "tests/sync/sync_fixture.hpp"

namespace vrk::sync {
namespace {

using mail::imap::Command;

std::string phase_of(const std::string& payload) {
    const auto at = payload.find("\"phase\":\"");
    return at == std::string::npos ? ""
                                   : payload.substr(at + 9, payload.find('"', at + 9) - at - 9);
}

class MailboxSyncOnDovecot : public test::SyncTest {
  protected:
    std::set<std::uint32_t> inbox_uids() {
        auto id = count("SELECT id FROM mailboxes WHERE name = 'INBOX' AND account_id = '" +
                        account_id() + "'");
        auto uids = mail::mailbox_uids(store_, id);
        EXPECT_TRUE(uids);
        return uids ? std::set<std::uint32_t>(uids->begin(), uids->end())
                    : std::set<std::uint32_t>{};
    }
};

TEST_F(MailboxSyncOnDovecot, TheNewest300ComeFirstAndMailUpdatedIsThrottled) {
    use_account("gleb@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Входящее", 1000));
    test::must_run(io_, owner, Command("CREATE").string("Sent"));
    test::append_many(io_, owner, "Sent", test::numbered_letters("Отправленное", 3));

    // The history pass asks the stop check before each batch; its first
    // question comes right after the fast pass.
    std::optional<std::set<std::uint32_t>> after_fast_pass;
    auto h = hooks();
    h.stop = [&] {
        if (!after_fast_pass) after_fast_pass = inbox_uids();
        return false;
    };
    auto run = run_sync(h);
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->fetched, 1003u);
    EXPECT_EQ(run->stored, 1003u);
    EXPECT_FALSE(run->stopped);
    EXPECT_TRUE(run->notes.empty());
    ASSERT_TRUE(after_fast_pass);
    ASSERT_EQ(after_fast_pass->size(), 300u);
    EXPECT_EQ(*after_fast_pass->begin(), 701u) << "the fast pass stores UIDs 701 to 1000";
    EXPECT_EQ(inbox_uids().size(), 1000u);
    EXPECT_EQ(stored_subjects("Sent").size(), 3u);

    // The clock stands still: the first stored batch is announced at once, the
    // rest when the run reaches its analysing phase; every report is a "sync-progress".
    EXPECT_EQ(events_.payloads("mail-updated"), (std::vector<std::string>{"100", "903"}));
    const auto progress = events_.payloads("sync-progress");
    ASSERT_GE(progress.size(), 12u) << "connecting, a record per folder and batch, analysing, done";
    EXPECT_EQ(phase_of(progress.front()), "connecting");
    EXPECT_EQ(phase_of(progress[progress.size() - 2]), "analyzing");
    EXPECT_EQ(phase_of(progress.back()), "done");
    const auto all = events_.events();
    const auto second_announcement =
        std::find(all.begin(), all.end(), events::RecordedEvent{"mail-updated", "903"});
    ASSERT_NE(second_announcement, all.end());
    EXPECT_EQ(phase_of(std::next(second_announcement)->payload), "analyzing");

    // Nothing new: no "mail-updated" at all.
    events_.clear();
    auto again = run_sync();
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->fetched, 0u);
    EXPECT_TRUE(events_.payloads("mail-updated").empty());
}

TEST_F(MailboxSyncOnDovecot, AReportOneSecondAfterAnAnnouncementOnlyShowsProgress) {
    use_account("zoya@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Входящее", 200));
    auto h = hooks();
    // Each report comes 1,000 ms after the one before.
    h.reporter.now_ms = [this] { return clock_ms_ += 1000; };
    auto run = run_sync(h);
    ASSERT_TRUE(run) << run.error().text();
    // Reports: connecting, the inbox's first record, two batches of 100,
    // analysing, done. The first batch is announced; the second comes 1 s later
    // and waits; analysing announces it.
    EXPECT_EQ(events_.payloads("mail-updated"), (std::vector<std::string>{"100", "100"}));
    EXPECT_EQ(events_.payloads("sync-progress").size(), 6u);
}

TEST_F(MailboxSyncOnDovecot, DemoAndUnknownAccounts) {
    auto added = mail::insert_account(store_, "demo:demo@example.org", mail::MailProvider::Demo,
                                      "demo@example.org", "Демо", 1);
    ASSERT_TRUE(added);
    auto demo =
        test::run_async(io_, sync_mailbox(services(), events_, "demo:demo@example.org", hooks()));
    ASSERT_TRUE(demo) << demo.error().text();
    EXPECT_EQ(demo->fetched, 0u);
    EXPECT_FALSE(demo->stopped);
    EXPECT_TRUE(events_.events().empty());

    auto unknown = test::run_async(
        io_, sync_mailbox(services(), events_, "custom:nobody@example.org", hooks()));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind(), CoreError::Kind::NotFound);
    EXPECT_EQ(unknown.error().detail(), "custom:nobody@example.org");
}

TEST_F(MailboxSyncOnDovecot, ACutConnectionLosesNoStoredLetterAndTheNextRunCompletes) {
    test::CuttingProxy proxy(test::MailServer::get().port());
    use_account("dina@example.org", proxy.port());
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX",
                      test::numbered_letters("Входящее", 800, test::kMarch2026));
    proxy.cut_once_after(50'000);

    auto cut = run_sync();
    ASSERT_TRUE(proxy.has_cut());
    const auto kept = stored_subjects("INBOX");
    EXPECT_EQ(kept.size() % 100, 0u) << "whole batches only";
    if (cut) {
        // Which session crosses the cut depends on timing: one that was idle
        // between commands is replaced and the run ends whole.
        EXPECT_EQ(kept.size(), 800u);
    } else {
        // A download cut mid-batch fails the inbox and with it the run.
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LT(kept.size(), 800u);
    }

    auto next = run_sync();
    ASSERT_TRUE(next) << next.error().text();
    const auto all = stored_subjects("INBOX");
    EXPECT_EQ(all.size(), 800u);
    for (const auto& subject : kept)
        EXPECT_NE(std::find(all.begin(), all.end(), subject), all.end()) << subject;
    EXPECT_EQ(next->stored + kept.size(), 800u);
}

TEST_F(MailboxSyncOnDovecot, ADamagedLetterIsStoredWithWhatCouldBeRead) {
    use_account("egor@example.org");
    auto owner = owner_session();
    const std::string damaged =
        "From: =?x-unknown?B?!!!?= <broken@example.org>\r\nSubject: Сломанное письмо\r\n"
        "Date: not a date\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=no-such-charset\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n"
        "@@@ not base64 @@@\r\n--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF";
    auto letters = test::numbered_letters("Целое", 2);
    test::append_many(io_, owner, "INBOX", {letters[0], damaged, letters[1]});

    auto run = run_sync();
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stored, 3u);
    EXPECT_EQ(stored_subjects("INBOX"),
              (std::vector<std::string>{"Целое 0", "Сломанное письмо", "Целое 1"}));
}

// The encoded-word forms of the parser's tests, sent through Dovecot: each
// letter is stored with its whole subject and sender's name.
TEST_F(MailboxSyncOnDovecot, EncodedSubjectsAndNamesAreStoredWhole) {
    use_account("fedor@example.org");
    auto owner = owner_session();
    const auto& forms = test::encoded_word_forms();
    std::vector<std::string> letters;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const auto& form = forms[i];
        const std::string name = form.quoted_as_name ? "\"" + form.raw + "\"" : form.raw;
        letters.push_back("From: " + name + " <sender@example.org>\r\nTo: fedor@example.org\r\nSubject: " + form.raw +
                          "\r\nDate: Thu, 5 Mar 2026 10:00:00 +0000\r\nMessage-ID: <form-" + std::to_string(i) +
                          "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "Текст.\r\n");
        expected.push_back(form.decoded + " | " + form.decoded);
    }
    test::append_many(io_, owner, "INBOX", letters);

    auto run = run_sync();
    ASSERT_TRUE(run) << run.error().text();
    auto conn = store_.lock();
    auto stored = conn->query_rows(
        "SELECT m.subject || ' | ' || m.from_name FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
        "WHERE b.account_id = ?1 AND b.name = 'INBOX' ORDER BY m.uid",
        {account_id()}, [](const store::Row& r) { return r.text(0); });
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_EQ(*stored, expected);
}

TEST_F(MailboxSyncOnDovecot, AFolderFailingInTheHistoryPassLeavesANoteAndTheLogNoPassword) {
    use_account("yana@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Входящее", 301));
    const std::string sent = mail::imap_utf7_encode("Отправленные");
    test::must_run(io_, owner, Command("CREATE").string(sent));
    test::append_many(io_, owner, sent, test::numbered_letters("Отправленное", 2));
    // The owner may still see the folder but no longer open it.
    test::must_run(io_, owner, Command("SETACL").string(sent).string(login_).atom("l"));

    test::LogCapture sync_log("sync");
    auto run = run_sync();
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stored, 301u);
    ASSERT_EQ(run->notes.size(), 1u) << "the fast pass only logs, the history pass notes";
    EXPECT_TRUE(run->notes[0].starts_with("папка «Отправленные»: IMAP: ")) << run->notes[0];
    const auto warnings = sync_log.lines();
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& line) {
                                return line.find("папка " + sent + " (sent): ") !=
                                       std::string::npos;
                            }),
              2);
    for (const auto& line : warnings)
        EXPECT_EQ(line.find(test::kMailPassword), std::string::npos) << line;
}

TEST_F(MailboxSyncOnDovecot, ARunOverItsTwentyMinutesIsAbandoned) {
    use_account("ilya@example.org");
    run_second_ = std::chrono::nanoseconds(1);
    auto run = run_sync();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text(),
              "IMAP: синхронизация не закончилась за 20 минут — timeout, повторю");
}

}  // namespace
}  // namespace vrk::sync
