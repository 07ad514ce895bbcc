// The store's single-value lookups and single-statement updates: what each finds,
// which of them always answer a row, and that the others report "no rows" in the
// store's words so their callers can tell "nothing there" from a failure.
#include <gtest/gtest.h>

#include <functional>

#include "core/store/value_lookups.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"

namespace vrk::store {
namespace {

using test::MailStore;
using test::SeedLetter;

// The lookups run on the connection of a caller that holds the store lock; the
// fixture holds it from the first lookup until a seeding step needs it back.
class ValueLookups : public ::testing::Test {
protected:
    // Takes the store lock on the first call and keeps it, so later lookups run under the same
    // hold. Call release() before anything that takes the lock itself, such as the seeding methods
    // of `mail`.
    Connection& conn() {
        if (!held_) held_.emplace(mail.store().lock());
        // One dereference opens the optional, the other goes from the lock to its connection.
        return **held_;
    }
    void exec(const std::string& sql) { test::exec(conn(), sql); }
    void release() { held_.reset(); }

    MailStore mail;

private:
    // Declared after `mail`, so it is destroyed first and the lock is let go while the store still
    // exists.
    std::optional<StoreLock> held_;
};

// Reduces a result of any type to a string, so lookups with different value types fit in one
// table. An unexpected hit reads "(found)" instead of stopping the test.
template <class T>
std::string failure(const Result<T>& r) {
    return r.ok() ? "(found)" : r.error().text();
}

TEST_F(ValueLookups, LookupsWithoutAMatchReportNoRows) {
    // The key '5' exists, but only for a draft. The event and protocol cases below ask for the
    // same key, so they fail only if the lookup also compares the kind.
    exec("INSERT INTO obj_sync_entries (sync_id, kind, local_key) VALUES ('o-d', 'draft', '5');");
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"event sync id of a draft's key", [&] { return failure(event_sync_id(conn(), "5")); }},
        {"contact by an unknown name", [&] { return failure(contact_email_by_name(conn(), "Никто")); }},
        {"title of a missing task", [&] { return failure(task_title(conn(), 7)); }},
        {"sender of an empty thread", [&] { return failure(thread_senders(conn(), "a1", "t-none")); }},
        {"missing signature", [&] { return failure(signature_name(conn(), "3")); }},
        {"missing draft", [&] { return failure(draft_label(conn(), "3")); }},
        {"proposal without a sync entry", [&] { return failure(proposal_sync_state(conn(), 4)); }},
        {"missing proposal", [&] { return failure(proposal_is_synced(conn(), 4)); }},
        {"revision of another kind's key", [&] { return failure(obj_sync_revision(conn(), "protocol", "5")); }},
    };
    // All the lookups must use the same words, since is_no_row tells this case from a real
    // failure.
    for (const auto& [what, run] : cases) EXPECT_EQ(run(), "хранилище: Query returned no rows") << what;

    auto missing = task_title(conn(), 7);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(is_no_row(missing.error()));
    // Both halves count: this is a storage error with another text, and the next one has the right
    // text but is not a storage error. Neither may pass for a missing row.
    EXPECT_FALSE(is_no_row(CoreError::storage({SQLITE_OK, "no such table: tasks"})));
    EXPECT_FALSE(is_no_row(CoreError::other("Query returned no rows")));
}

TEST_F(ValueLookups, AggregatesAlwaysAnswer) {
    exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Без адресов', 0, 0), (2, 'Анна', 0, 0);"
         "INSERT INTO person_emails (email, person_id) VALUES ('b@x.ru', 2), ('A@x.ru', 2), ('a@x.ru', 2);"
         "INSERT INTO contacts (email, name, sent) VALUES ('anna@x.ru', 'Анна', 4);");
    // The lookup succeeds and the value inside is empty, so a person without addresses is not an
    // error.
    EXPECT_EQ(*person_primary_email(conn(), 1), std::nullopt);
    EXPECT_EQ(*person_primary_email(conn(), 2), "A@x.ru");  // byte order: capitals first

    EXPECT_EQ(*contact_last_sent(conn(), "anna@x.ru"), 4);
    // An unknown address answers 0 rather than "no rows", so callers cannot tell it from a contact
    // with a stored 0.
    EXPECT_EQ(*contact_last_sent(conn(), "stranger@x.ru"), 0);

    // The lookups above left the lock held, and seeding a letter needs it; the same goes for each
    // release() below.
    release();
    const auto letter = mail.add({});
    EXPECT_FALSE(*message_has_open_alert(conn(), letter));
    release();
    mail.add_alert(letter, "verified", test::kChangePayload);
    // An alert exists by now, but its status is "verified", and only an open one counts.
    EXPECT_FALSE(*message_has_open_alert(conn(), letter));
    release();
    mail.add_alert(letter, "open", test::kChangePayload);
    EXPECT_TRUE(*message_has_open_alert(conn(), letter));
}

TEST_F(ValueLookups, ContactByNameFoldsOnlyLatinLetters) {
    exec("INSERT INTO contacts (email, name, sent) VALUES ('anna@home.ru', 'Anna Smith', 3), "
         "('anna@work.ru', 'ANNA SMITH', 9), ('ivan@x.ru', 'Иван Петров', 5);");
    // Both Anna contacts match whatever the case of the letters; the one with more sent letters, 9
    // against 3, is chosen.
    EXPECT_EQ(*contact_email_by_name(conn(), "anna smith"), "anna@work.ru");
    EXPECT_EQ(*contact_email_by_name(conn(), "Иван Петров"), "ivan@x.ru");
    // SQLite's built-in case folding covers ASCII only, so a Cyrillic name has to be given exactly
    // as stored.
    EXPECT_FALSE(contact_email_by_name(conn(), "иван петров").ok());
}

TEST_F(ValueLookups, ThreadSenderIsTheNewestOutsideTrashJunkAndSharedFolders) {
    // Puts a letter into thread "t1" in a folder of the given role. These calls come before the
    // first conn(), so the lock is still free for them.
    const auto add = [&](const char* role, const char* from, std::int64_t date) {
        SeedLetter l;
        l.role = role;
        l.from_addr = from;
        l.date = date;
        l.thread_key = "t1";
        mail.add(l);
    };
    add("inbox", "Client@Corp.ru", 100);
    add("sent", "me@corp.ru", 200);
    add("inbox", "Client@Corp.ru", 300);
    add("trash", "late@corp.ru", 400);
    add("junk", "spam@corp.ru", 500);
    add("shared:boss", "boss@corp.ru", 600);
    // The letters dated 400 to 600 are newer but lie in trash, junk and a shared folder, so the
    // inbox letter dated 300 decides. Its address comes back in lower case.
    EXPECT_EQ(*thread_senders(conn(), "a1", "t1"), "client@corp.ru");
    // The same thread key under another account finds nothing: a thread is looked up within its
    // account.
    EXPECT_FALSE(thread_senders(conn(), "a2", "t1").ok());
}

TEST_F(ValueLookups, TrashLabelsOfDraftsAndSignatures) {
    // The rows cover the blank cases: a subject of spaces only, recipients that are empty or only
    // spaces, and a draft without an account.
    exec("INSERT INTO drafts (id, account_id, payload, subject, recipients, updated_at) VALUES "
         "(12, 'a1', '{}', '   ', ' anna@x.ru ', 0), (13, NULL, '{}', '  Счёт ', '', 0), "
         "(14, 'a2', '{}', 'Тема', ' ', 0);"
         "INSERT INTO signatures (id, name, html, text, updated_at) VALUES (4, ' Коротко ', '', '', 0);");
    struct Case {
        // The lookup is kept as a function and runs in the loop below, so each one is reported
        // next to its own expected label.
        std::function<Result<TrashLabel>()> read;
        TrashLabel label;
    };
    // A blank subject is replaced by a fixed title, while one with text keeps its spaces.
    // Recipients are trimmed and prefixed, or left out if blank, and a NULL account becomes an
    // empty string. A signature has a fixed second part and no account.
    const std::vector<Case> cases = {
        // a text id finds the integer id of the same digits
        {[&] { return draft_label(conn(), "12"); }, {"Черновик без темы", "кому: anna@x.ru", "a1"}},
        {[&] { return draft_label(conn(), "13"); }, {"  Счёт ", "", ""}},  // the subject stays as stored
        {[&] { return draft_label(conn(), "14"); }, {"Тема", "", "a2"}},
        {[&] { return signature_name(conn(), "4"); }, {" Коротко ", "подпись", ""}},
    };
    for (const auto& c : cases) {
        auto label = c.read();
        ASSERT_TRUE(label.ok()) << label.error().text();
        EXPECT_EQ(*label, c.label) << c.label.title;
    }
}

TEST_F(ValueLookups, SyncEntriesReadAndUpdated) {
    // The UPDATE relies on the insert before it: adding proposal 1 has already created its sync
    // entry, which is then given distinct numbers. Proposal 2 differs by sync_local = 1.
    exec("INSERT INTO obj_sync_entries (sync_id, kind, local_key, revision, local_seq) VALUES "
         "('o-e', 'event', 'a1|uid-1', 7, 2), ('o-d', 'draft', '5', 3, 1);"
         "INSERT INTO proposals (id, fingerprint, account_id, kind, quote, title, start, created_at, sync_local) "
         "VALUES (1, 'f1', 'a1', 'task', '', 'Синхронная', 0, 0, 0), (2, 'f2', 'a1', 'task', '', 'Местная', 0, 0, 1);"
         "UPDATE proposal_sync_entries SET revision = 5, local_seq = 4, ack_seq = 3 WHERE proposal_id = 1;"
         "INSERT INTO tasks (id, kind, title, created_at) VALUES (9, 'task', 'Позвонить', 0);");
    EXPECT_EQ(*event_sync_id(conn(), "a1|uid-1"), "o-e");
    EXPECT_EQ(*obj_sync_revision(conn(), "draft", "5"), 3);
    EXPECT_EQ(*task_title(conn(), 9), "Позвонить");
    EXPECT_TRUE(*proposal_is_synced(conn(), 1));
    EXPECT_FALSE(*proposal_is_synced(conn(), 2));
    // Three different numbers, so fields read in the wrong order would show: revision 5, local_seq
    // 4, ack_seq 3.
    EXPECT_EQ(*proposal_sync_state(conn(), 1), (ProposalSyncState{5, 4, 3}));

    // Only an event's entry is purged; the purge makes it pending again.
    EXPECT_EQ(*purge_event_sync_entry(conn(), "o-d"), 0u);
    EXPECT_EQ(*purge_event_sync_entry(conn(), "o-unknown"), 0u);
    EXPECT_EQ(*purge_event_sync_entry(conn(), "o-e"), 1u);
    // Both columns are packed into one number: purged 1 and local_seq raised from 2 to 3 make 13.
    // The draft's entry below still gives 1, that is, not purged and local_seq 1.
    EXPECT_EQ(test::scalar(conn(), "SELECT purged * 10 + local_seq FROM obj_sync_entries WHERE sync_id = 'o-e'"), 13);
    EXPECT_EQ(test::scalar(conn(), "SELECT purged * 10 + local_seq FROM obj_sync_entries WHERE sync_id = 'o-d'"), 1);

    EXPECT_EQ(*delete_obj_sync_entry(conn(), "o-unknown"), 0u);
    EXPECT_EQ(*delete_obj_sync_entry(conn(), "o-d"), 1u);
    // The entry left is the purged event's: purging only marks a row, while deleting removes it.
    EXPECT_EQ(test::scalar(conn(), "SELECT COUNT(*) FROM obj_sync_entries"), 1);
}

}  // namespace
}  // namespace vrk::store
