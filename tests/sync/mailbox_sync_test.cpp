// Whole runs of a mailbox against Dovecot: 1,000 new letters in a fast pass
// of the newest 300 and a history pass, with the events the front end gets;
// a demo and an unknown account; a connection cut in the middle; a damaged
// letter; encoded subjects and names; a run that overruns its 20 minutes;
// threads of replies that arrive before their parents; and a run killed
// before its final rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/parse/subject.hpp"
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
    // A run of the test's mailbox into another store, which gets the account.
    Result<FolderSyncResult> run_sync_into(store::Store& other) {
        EXPECT_TRUE(mail::insert_account(other, account_id(), mail::MailProvider::Custom, login_, login_, 1));
        sync::SyncServices other_services{other, blocking_.get_executor()};
        other_services.utc_now = [] { return test::kMarch2026; };
        return test::run_async(io_, sync_mailbox(other_services, events_, account_id(), hooks()));
    }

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

// A letter of a conversation, naming its parent (In-Reply-To) and the letters
// before it (References).
std::string conversation_letter(const std::string& from, const std::string& to, const std::string& subject,
                                const std::string& id, const std::vector<std::string>& refs, std::int64_t date) {
    char when[64];
    const std::time_t t = date;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::string letter = "From: <" + from + ">\r\nTo: <" + to + ">\r\nSubject: " + subject + "\r\nDate: " + when +
                         "\r\nMessage-ID: <" + id + ">\r\n";
    if (!refs.empty()) {
        letter += "In-Reply-To: <" + refs.back() + ">\r\nReferences:";
        for (const auto& ref : refs) letter += " <" + ref + ">";
        letter += "\r\n";
    }
    return letter + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nДобрый день!\r\n";
}

// Conversations of the user with partners: the partner's letters in the inbox,
// the user's replies in "Sent", replies naming the whole chain or only their
// parent, some dated before the letter they answer, most under a subject of
// their own (so that only their refs join them); and notices of their own.
// Each letter comes with its conversation and the key it would open one with.
struct MailboxLetter {
    std::string folder;
    std::string id;
    std::string conversation;
    std::int64_t date = 0;
    std::string opening_key;
    std::string raw;
};

std::vector<MailboxLetter> conversations_mailbox(const std::string& me) {
    std::mt19937 rng(18);
    std::vector<MailboxLetter> out;
    for (int c = 0; c < 30; ++c) {
        const std::string partner = "partner" + std::to_string(c) + "@firma.example";
        const std::string subject = "Поставка партии номер " + std::to_string(c);
        const std::string name = "c" + std::to_string(c);
        std::int64_t date = test::kMarch2026 - 90 * 86'400 + c * 2 * 86'400;
        std::vector<std::string> chain = {name + "@firma.example"};
        auto opening_key = [](const std::string& subject, const std::string& id) {
            return "s:" + mail::strip_reply_prefixes(subject) + "|" + id;
        };
        out.push_back({"INBOX", chain[0], name, date, opening_key(subject, chain[0]),
                       conversation_letter(partner, me, subject, chain[0], {}, date)});
        for (int r = static_cast<int>(rng() % 5); r > 0; --r) {
            // A wrong clock dates some replies before the letter they answer.
            date += rng() % 3 == 0 ? -2 * 3600 : static_cast<std::int64_t>(1 + rng() % 30) * 3600;
            const bool mine = rng() % 2 == 0;
            const std::string id = name + "-" + std::to_string(r) + (mine ? "@example.org" : "@firma.example");
            const std::string parent = chain[rng() % chain.size()];
            std::vector<std::string> refs = {parent};
            if (rng() % 2) {
                refs = chain;
                refs.push_back(parent);
            }
            const std::string reply_subject =
                rng() % 3 == 0 ? "Re: " + subject : "Уточнение к письму " + name + "-" + std::to_string(r);
            out.push_back({mine ? "Sent" : "INBOX", id, name, date, opening_key(reply_subject, id),
                           conversation_letter(mine ? me : partner, mine ? partner : me, reply_subject, id, refs,
                                               date)});
            chain.push_back(id);
        }
    }
    for (int n = 0; n < 70; ++n) {
        const std::string id = "notice-" + std::to_string(n) + "@service.example";
        const std::int64_t date = test::kMarch2026 - n * 3600;
        out.push_back({"INBOX", id, id, date, "s:уведомление о платеже " + std::to_string(n) + "|" + id,
                       test::make_letter("Уведомление о платеже " + std::to_string(n), "<" + id + ">", date, 600,
                                         "robot" + std::to_string(n) + "@service.example")});
    }
    return out;
}

// The thread keys of a store's letters by folder and Message-ID.
std::map<std::string, std::string> keys_by_letter(store::Store& store) {
    auto conn = store.lock();
    auto rows = conn->query_rows(
        "SELECT b.name || ' ' || m.message_id, m.thread_key FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id",
        {}, [](const store::Row& r) { return std::make_pair(r.text(0), r.text(1)); });
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? std::map<std::string, std::string>(rows->begin(), rows->end())
                : std::map<std::string, std::string>{};
}

// A first synchronisation fetches the newest letters first, so replies arrive
// before the letters they answer (and, with a wrong clock, after). Every
// reply ends in its parent's conversation, each conversation is one thread,
// and the same mailbox stored in another order gives the same keys.
TEST_F(MailboxSyncOnDovecot, RepliesJoinTheirParentsWhateverOrderTheyArriveIn) {
    use_account("oleg@example.org");
    auto owner = owner_session();
    test::must_run(io_, owner, Command("CREATE").string("Sent"));
    auto mailbox = conversations_mailbox(login_);
    auto append = [&](const std::vector<MailboxLetter>& letters) {
        for (const char* folder : {"INBOX", "Sent"}) {
            std::vector<std::string> raw;
            for (const auto& l : letters)
                if (l.folder == folder) raw.push_back(l.raw);
            test::append_many(io_, owner, folder, raw);
        }
    };
    // The server numbers the letters in date order: the newest are fetched first.
    std::stable_sort(mailbox.begin(), mailbox.end(),
                     [](const MailboxLetter& a, const MailboxLetter& b) { return a.date < b.date; });
    append(mailbox);
    auto first = run_sync();
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_EQ(first->stored, mailbox.size());
    const auto keys = keys_by_letter(store_);

    // Each conversation is one thread, under the key its oldest letter opens.
    std::map<std::string, std::pair<std::int64_t, std::string>> oldest;
    for (const auto& l : mailbox) {
        auto [it, added] = oldest.try_emplace(l.conversation, l.date, l.opening_key);
        if (!added) it->second = std::min(it->second, std::make_pair(l.date, l.opening_key));
    }
    for (const auto& l : mailbox) EXPECT_EQ(keys.at(l.folder + " " + l.id), oldest.at(l.conversation).second) << l.id;
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages r JOIN messages p ON p.account_id = r.account_id AND "
                    "instr(' ' || r.refs || ' ', ' ' || p.message_id || ' ') > 0 WHERE r.thread_key != p.thread_key"),
              0);
    EXPECT_GT(count("SELECT COUNT(*) FROM messages r JOIN messages p ON p.account_id = r.account_id AND "
                    "instr(' ' || r.refs || ' ', ' ' || p.message_id || ' ') > 0 AND p.date > r.date"),
              5)
        << "some replies are dated before the letter they answer";

    // The same letters, numbered in another order, into a fresh store.
    test::must_run(io_, owner, Command("SELECT").string("INBOX"));
    test::must_run(io_, owner, Command("UID STORE").atom("1:*").atom("+FLAGS.SILENT").atom("(\\Deleted)"));
    test::must_run(io_, owner, Command("EXPUNGE"));
    test::must_run(io_, owner, Command("DELETE").string("Sent"));
    test::must_run(io_, owner, Command("CREATE").string("Sent"));
    std::shuffle(mailbox.begin(), mailbox.end(), std::mt19937(5));
    append(mailbox);
    test::TempDir other_dir;
    store::Store other = test::open_test_store(other_dir);
    auto second = run_sync_into(other);
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(keys_by_letter(other), keys);
}

// Ends the process the moment the run reports its analysing phase: every
// letter is stored by then, and the rebuilds that end the run are not done.
class KilledWhenAnalysing : public events::EventSink {
public:
    void deliver(std::string_view name, std::string_view payload) override {
        if (name == "sync-progress" && phase_of(std::string(payload)) == "analyzing") std::raise(SIGKILL);
    }
};

std::vector<std::string> contacts_of(store::Store& store) {
    auto conn = store.lock();
    auto rows = store::collect_string_rows(*conn,
                                           "SELECT email || ' ' || name || ' ' || received || ' ' || sent || ' ' || "
                                           "copied || ' ' || last_at FROM contacts ORDER BY email");
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? *rows : std::vector<std::string>{};
}

// A run killed after storing its last letter and before the rebuilds at its
// end leaves the contacts as the fast pass made them; the next run stores
// nothing, and still rebuilds them, because the killed run left its mark.
TEST_F(MailboxSyncOnDovecot, ARunResumedAfterAKillRebuildsWhatTheKilledRunDidNot) {
    use_account("pavel@example.org");
    auto owner = owner_session();
    // The 300 newest letters come from 30 senders; the 100 older ones, which
    // only the history pass stores, from 50 others.
    std::vector<std::string> letters;
    for (int i = 0; i < 400; ++i) {
        const int sender = i < 100 ? 30 + i % 50 : i % 30;
        letters.push_back(test::make_letter("Письмо " + std::to_string(i), "<kill-" + std::to_string(i) + "@x>",
                                            test::kMarch2026 - (400 - i) * 600, 600,
                                            "sender" + std::to_string(sender) + "@firma.example"));
    }
    test::append_many(io_, owner, "INBOX", letters);

    // In a process of its own, with a store handle, a pool and a loop made there.
    auto killed_run = [&] {
        store::Store store = test::open_test_store(dir_);
        boost::asio::io_context io;
        boost::asio::thread_pool blocking{2};
        sync::SyncServices services{store, blocking.get_executor()};
        services.utc_now = [] { return test::kMarch2026; };
        KilledWhenAnalysing events;
        (void)test::run_async(io, sync_mailbox(services, events, account_id(), hooks()));
        std::exit(0);
    };
    EXPECT_EXIT(killed_run(), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 400);

    test::TempDir clean_dir;
    store::Store clean = test::open_test_store(clean_dir);
    auto whole = run_sync_into(clean);
    ASSERT_TRUE(whole) << whole.error().text();
    const auto expected = contacts_of(clean);
    ASSERT_EQ(expected.size(), 81u) << "80 senders and the recipient of their letters";
    ASSERT_NE(contacts_of(store_), expected) << "the killed run left the fast pass's contacts";

    auto resumed = run_sync();
    ASSERT_TRUE(resumed) << resumed.error().text();
    EXPECT_EQ(resumed->stored, 0u);
    EXPECT_EQ(contacts_of(store_), expected);
    // Finished now: the run after it has nothing to rebuild.
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'sync_unfinished:%'"), 0);
}

}  // namespace
}  // namespace vrk::sync
