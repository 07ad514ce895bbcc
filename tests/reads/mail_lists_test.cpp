// The store's shared lists of accounts, drafts, tasks and signatures, the
// folder rows and local moves, and the VIP question: order, figures, the JSON
// the front end gets, and whole-list failure on a bad row.
#include <gtest/gtest.h>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/drafts_list.hpp"
#include "core/mail/accounts/mailbox_rows.hpp"
#include "core/mail/outgoing/signature.hpp"
#include "core/persons/person_list_entry.hpp"
#include "core/persons/vip_nudge.hpp"
#include "core/proposals/tasks_list.hpp"
#include "tests/reads/seeded_store.hpp"

using namespace vrk;
using vrk::mail::MailProvider;

namespace {

// Adds nothing to SeededStore but a suite name: each test starts from an empty store and seeds the
// rows it needs with exec().
class MailLists : public test::SeededStore {};

// An empty store gives an empty list and not an error; the seeded part then checks order, counting
// and JSON on the same accounts.
TEST_F(MailLists, AccountsComeOldestFirstWithInboxFigures) {
    auto none = mail::list_accounts(store());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    // "late" is inserted first but has created_at 20 against 10 for "work", so the order must come
    // from created_at.
    exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at, sender_name, last_sync_at, last_error)
    VALUES ('late', 'exchange', 'Late@X.ru', 'Поздний', 20, '', NULL, NULL);
INSERT INTO accounts (id, provider, email, label, created_at, sender_name, last_sync_at, last_error)
    VALUES ('work', 'gmail', 'Me@Firma.ru', 'Работа', 10, 'Иван Петров', 1700000000, 'тайм-аут');
INSERT INTO mailboxes (id, account_id, name, role, remote_total) VALUES
    (1, 'work', 'INBOX', 'inbox', 10), (2, 'work', 'Входящие 2', 'inbox', 5),
    (3, 'work', 'Sent', 'sent', 100), (4, 'work', 'shared/box', 'shared:box@firma.ru', 50);
INSERT INTO messages (account_id, mailbox_id, uid, date, seen, pending) VALUES
    ('work', 1, 1, 1, 0, NULL), ('work', 1, 2, 1, 1, NULL), ('work', 2, 3, 1, 0, 'archive'),
    ('work', 3, 4, 1, 0, NULL), ('work', 4, 5, 1, 0, NULL);
)sql");
    auto accounts = mail::list_accounts(store());
    ASSERT_TRUE(accounts.ok()) << accounts.error().text();
    ASSERT_EQ(accounts->size(), 2u);
    const auto& work = (*accounts)[0];
    EXPECT_EQ(work.id, "work");
    EXPECT_EQ(work.provider, MailProvider::Gmail);
    // The letter being moved and the shared mailbox's letter count nowhere.
    EXPECT_EQ(work.unread, 1);
    // Letters 1 and 2 of INBOX. Letter 3 is pending, letter 4 lies in Sent and letter 5 in the
    // shared box.
    EXPECT_EQ(work.stored, 2);
    // 10 + 5: both folders with the role "inbox" are summed, while the 100 of Sent and the 50 of
    // the shared box stay out.
    EXPECT_EQ(work.remote_total, 15);
    const auto& late = (*accounts)[1];
    // "exchange" is not a known provider text, so it reads as Demo, and the JSON below writes
    // "demo" in place of the stored text.
    EXPECT_EQ(late.provider, MailProvider::Demo);
    // An account without a single mailbox row still gets zeros, not a missing entry or a failed
    // read.
    EXPECT_EQ(late.unread + late.stored + late.remote_total, 0);

    EXPECT_EQ(json::to_json_text(*accounts),
              R"([{"id":"work","provider":"gmail","email":"Me@Firma.ru","label":"Работа","unread":1,"stored":2,)"
              R"("remoteTotal":15,"lastSyncAt":1700000000,"lastError":"тайм-аут","senderName":"Иван Петров"},)"
              R"({"id":"late","provider":"demo","email":"Late@X.ru","label":"Поздний","unread":0,"stored":0,)"
              R"("remoteTotal":0,"lastSyncAt":null,"lastError":null,"senderName":""}])");
}

TEST(MailProviderText, StoredTextsMapToKinds) {
    // The match is exact, case included: "Gmail" falls back to Demo just like an unknown or an
    // empty text.
    const std::pair<const char*, MailProvider> cases[] = {
        {"gmail", MailProvider::Gmail}, {"yandex", MailProvider::Yandex}, {"mailru", MailProvider::Mailru},
        {"custom", MailProvider::Custom}, {"demo", MailProvider::Demo},   {"Gmail", MailProvider::Demo},
        {"exchange", MailProvider::Demo}, {"", MailProvider::Demo},
    };
    for (auto [text, kind] : cases) EXPECT_EQ(mail::mail_provider_from_text(text), kind) << text;
}

// The first row is good and only the second holds a blob as its email. The answer is an error, not
// a list of one account.
TEST_F(MailLists, BadAccountRowFailsTheWholeList) {
    exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a', 'gmail', 'a@x.ru', 'A', 1);"
         "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('b', 'gmail', X'00', 'B', 2);");
    auto accounts = mail::list_accounts(store());
    ASSERT_FALSE(accounts.ok());
    // The index counts the query's columns from zero: id, provider, email.
    EXPECT_EQ(accounts.error().text(), "хранилище: Invalid column type Blob at index: 2, name: email");
}

// The payload is opaque to the list: it goes out as a JSON string, so even text that is no valid
// JSON, as in draft 1, neither fails the read nor breaks the output. A NULL account_id or
// source_id becomes null.
TEST_F(MailLists, DraftsNewestFirstWithPayloadAsStored) {
    EXPECT_TRUE(mail::list_drafts(store())->empty());
    exec(R"sql(
INSERT INTO drafts (id, account_id, mode, source_id, payload, subject, recipients, updated_at)
    VALUES (1, NULL, 'new', NULL, '{не json', 'Тема', '', 100);
INSERT INTO drafts (id, account_id, mode, source_id, payload, subject, recipients, updated_at)
    VALUES (2, 'work', 'reply', 7, '{"to":"a@x.ru"}', 'Re: Тема', 'a@x.ru', 200);
)sql");
    // Draft 2 must come first: it was updated at 200, draft 1 at 100.
    auto drafts = mail::list_drafts(store());
    ASSERT_TRUE(drafts.ok()) << drafts.error().text();
    EXPECT_EQ(json::to_json_text(*drafts),
              R"([{"id":2,"accountId":"work","mode":"reply","sourceId":7,"payload":"{\"to\":\"a@x.ru\"}",)"
              R"("subject":"Re: Тема","recipients":"a@x.ru","updatedAt":200},)"
              R"({"id":1,"accountId":null,"mode":"new","sourceId":null,"payload":"{не json","subject":"Тема",)"
              R"("recipients":"","updatedAt":100}])");
}

TEST_F(MailLists, TasksInListOrder) {
    EXPECT_TRUE(proposals::list_tasks(store())->empty());
    // (title, status, position, due); ids follow insertion order.
    exec(R"sql(
INSERT INTO tasks (kind, title, status, position, due, created_at) VALUES
    ('task', 'сделано', 'done', 0, NULL, 1),
    ('task', 'позже', 'open', 10, NULL, 1),
    ('task', 'без срока 1', 'open', 5, NULL, 1),
    ('task', 'со сроком', 'open', 5, 100, 1),
    ('task', 'без срока 2', 'open', 5, NULL, 1),
    ('task', 'ждёт', 'waiting', 1, NULL, 1);
)sql");
    // Expected order, traced: "ждёт" has position 1; at position 5 the task with a due date
    // precedes the two without, and those keep the order of their ids; position 10 follows.
    // "сделано" is last despite its position 0, because done tasks go after the rest.
    auto tasks = proposals::list_tasks(store());
    ASSERT_TRUE(tasks.ok()) << tasks.error().text();
    std::vector<std::string> titles;
    for (const auto& t : *tasks) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"ждёт", "со сроком", "без срока 1", "без срока 2", "позже", "сделано"}));
}

// One row with nearly every column filled checks that each value lands under its own key; then a
// second, unreadable row shows that the list fails as a whole.
TEST_F(MailLists, TaskRecordFieldsAndJson) {
    exec(R"sql(
INSERT INTO tasks (id, account_id, kind, title, due, who, message_id, quote, status, created_at, done_at, position,
                   remind_at, who_email, notified_at, remind_me, remind_them, source, source_ref, source_title,
                   source_msg, origin_box)
    VALUES (7, 'work', 'task', 'Отчёт "Q3"', 1700000000, 'Анна', 42, 'пришлите', 'open', 1, NULL, 3,
            NULL, 'anna@x.ru', 5, 2, 0, 'mail', '<m@x>', 'Тема', '', 'inbox');
)sql");
    auto tasks = proposals::list_tasks(store());
    ASSERT_TRUE(tasks.ok()) << tasks.error().text();
    ASSERT_EQ(tasks->size(), 1u);
    EXPECT_TRUE((*tasks)[0].remind_me);  // any non-zero
    // Position is stored as 3 and written as 3.0, since the record holds it as a floating-point
    // number. remind_me 2 and remind_them 0 come out as true and false, and the quotes in the
    // title are escaped.
    EXPECT_EQ(json::to_json_text((*tasks)[0]),
              R"({"id":7,"accountId":"work","kind":"task","title":"Отчёт \"Q3\"","due":1700000000,"who":"Анна",)"
              R"("messageId":42,"quote":"пришлите","status":"open","doneAt":null,"remindAt":null,"position":3.0,)"
              R"("whoEmail":"anna@x.ru","notifiedAt":5,"remindMe":true,"remindThem":false,"source":"mail",)"
              R"("sourceRef":"<m@x>","sourceTitle":"Тема","sourceMsg":"","originBox":"inbox"})");

    // SQLite keeps text that is no number as text, so the insert succeeds and the fault shows up
    // on reading. The good task 7 is still in the table, yet the list is an error.
    exec("INSERT INTO tasks (kind, title, position, created_at) VALUES ('task', 'битая', 'abc', 1)");
    auto broken = proposals::list_tasks(store());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().text(), "хранилище: Invalid column type Text at index: 11, name: position");
}

TEST_F(MailLists, SignaturesDefaultFirstThenByName) {
    // No signatures must give an empty JSON array, not null.
    EXPECT_EQ(json::to_json_text(*mail::list_signatures(store())), "[]");
    exec(R"sql(
INSERT INTO signatures (id, name, html, text, is_default, updated_at) VALUES
    (1, 'б', '<p>б</p>', 'б', 0, 1), (2, 'Z', '<b>Z</b>', 'Z', 0, 1), (3, 'а', '', 'а', 0, 1);
)sql");
    // Reads the table anew on every call, so the second use sees the UPDATE made in between.
    auto names = [&] {
        std::vector<std::string> out;
        // The result is kept in a local so that the list outlives the whole loop.
        auto signatures = mail::list_signatures(store());
        for (const auto& s : *signatures) out.push_back(s.name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Z", "а", "б"}));  // binary order without a default
    // "б" was last by name; as the default it moves to the front, and the other two keep their
    // order by name.
    exec("UPDATE signatures SET is_default = 1 WHERE id = 1");
    EXPECT_EQ(names(), (std::vector<std::string>{"б", "Z", "а"}));
    // The temporary list lives until the end of the full expression, so the reference from front()
    // is still valid while the JSON is written.
    EXPECT_EQ(json::to_json_text(mail::list_signatures(store())->front()),
              R"({"id":1,"name":"б","html":"<p>б</p>","text":"б","isDefault":true})");
}

// A signature can be read from an object with named keys or from an array in the order id, name,
// html, text, isDefault. The accepted cases come first, then one refusal for each way the input
// can be malformed.
TEST(SignatureRecord, ReadingAcceptsBothFormsAndNamesTheRecordInErrors) {
    // The unknown key "extra" is skipped, an id of 0 is accepted, and the spaces around the name
    // are kept as given.
    auto object = json::read_record<mail::Signature>(
        std::string_view(R"({"id":0,"name":" Моя ","html":"<i>x</i>","text":"x","isDefault":false,"extra":[1]})"));
    ASSERT_TRUE(object.ok()) << object.error().text();
    EXPECT_EQ(*object, (mail::Signature{0, " Моя ", "<i>x</i>", "x", false}));
    auto array = json::read_record<mail::Signature>(std::string_view(R"([5,"n","h","t",true])"));
    ASSERT_TRUE(array.ok()) << array.error().text();
    EXPECT_EQ(*array, (mail::Signature{5, "n", "h", "t", true}));

    // In turn: a missing key, a value of the wrong type, an array one element short, and a value
    // that is neither object nor array.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"id":0,"name":"n","html":"h","text":"t"})", "missing field `isDefault`"},
        {R"({"id":0,"name":"n","html":"h","text":"t","isDefault":"да"})", "invalid type: string \"да\""},
        {R"([1,"n","h","t"])", "invalid length 4, expected struct Signature with 5 elements"},
        {R"("подпись")", "expected struct Signature"},
    };
    for (auto [text, message] : refused) {
        auto read = json::read_record<mail::Signature>(std::string_view(text));
        ASSERT_FALSE(read.ok()) << text;
        // Only a part of the message is compared, so the reader may add more text, such as a
        // position, around it.
        EXPECT_NE(read.error().detail().find(message), std::string::npos) << read.error().detail();
    }
}

TEST(PersonListEntryRecord, WritesEveryKeyWithFieldsInByteOrder) {
    // A default record still writes every key: empty text as "", absent fields as {} and not null,
    // so the receiver need not test for missing keys.
    persons::PersonListEntry empty;
    EXPECT_EQ(json::to_json_text(empty),
              R"({"id":0,"name":"","category":"","org":"","role":"","notes":"","tags":"","fields":{},"emails":[],)"
              R"("primaryEmail":"","updatedAt":0,"curated":false,"received":0,"sent":0,"lastAt":0,"isOwner":false,)"
              R"("scope":"","inDossier":false,"line":""})");

    persons::PersonListEntry anna;
    anna.id = 3;
    anna.name = "Анна";
    // Given with "б" before "а" and "я" before "в". In UTF-8 "а" is D0 B0, "б" D0 B1, "в" D0 B2
    // and "я" D1 8F, so sorting by bytes turns both pairs round, the nested one too.
    anna.fields = json::Value::parse(R"({"б":1,"а":{"я":2,"в":3}})");
    anna.emails = {"anna@x.ru"};
    anna.in_dossier = true;
    const std::string text = json::to_json_text(anna);
    EXPECT_NE(text.find(R"("fields":{"а":{"в":3,"я":2},"б":1},"emails":["anna@x.ru"])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("inDossier":true,"line":""})"), std::string::npos) << text;
}

// ensure_mailbox is find-or-create. The test goes through a new folder, the same folder again, a
// folder that already has a cursor, and a cursor that cannot be read.
TEST_F(MailLists, EnsureMailboxKeepsOneRowAndItsCursor) {
    exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('work', 'gmail', 'me@x.ru', 'W', 1);"
         "INSERT INTO mailboxes (account_id, name, role, uid_validity, last_uid) VALUES ('work', 'Sent', 'sent', 7, 9);");
    // No such row yet: it is created, with both cursor values at zero.
    auto first = mail::ensure_mailbox(store(), "work", "Папка");
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first->uid_validity, 0u);
    EXPECT_EQ(first->last_uid, 0u);
    // The second call must find the row made by the first; the row count below would be 3 if it
    // added another.
    auto again = mail::ensure_mailbox(store(), "work", "Папка");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);

    // An existing folder comes back with its stored 7 and 9. Resetting them here would lose the
    // place reached in that folder.
    auto sent = mail::ensure_mailbox(store(), "work", "Sent");
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(sent->uid_validity, 7u);
    EXPECT_EQ(sent->last_uid, 9u);
    {
        // The lock lasts for this block; exec() below takes the lock itself.
        auto conn = store().lock();
        // A comparison in SQLite gives 0 or 1, so the SUM counts rows with the role "sent". The
        // expected pair is two folders, "Sent" and "Папка", of which one still has that role.
        auto rows = conn->query_row("SELECT COUNT(*), SUM(role = 'sent') FROM mailboxes", {},
                                    [](const store::Row& r) { return std::pair{r.integer(0), r.integer(1)}; });
        EXPECT_EQ(*rows, (std::pair<std::int64_t, std::int64_t>{2, 1}));
    }

    // uid_validity is read as an unsigned number. A stored -1 must be reported, not wrapped round
    // to a huge value.
    exec("UPDATE mailboxes SET uid_validity = -1 WHERE name = 'Sent'");
    auto negative = mail::ensure_mailbox(store(), "work", "Sent");
    ASSERT_FALSE(negative.ok());
    EXPECT_EQ(negative.error().text(), "хранилище: Integer -1 out of range at index 1");
}

// Two accounts, each with one letter in its INBOX waiting for a move to "archive". Only "work" has
// a folder of that role, so the same move meets a target for letter 10 and none for letter 20.
class LetterMoves : public test::SeededStore {
protected:
    // The base SetUp() opens the store and has to run first, since exec() works on it.
    void SetUp() override {
        test::SeededStore::SetUp();
        exec(R"sql(
INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('work', 'gmail', 'me@x.ru', 'W', 1),
    ('home', 'yandex', 'me@y.ru', 'H', 2);
INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, 'work', 'INBOX', 'inbox'),
    (2, 'work', 'Archive', 'archive'), (3, 'home', 'INBOX', 'inbox');
INSERT INTO messages (id, account_id, mailbox_id, uid, subject, date, pending) VALUES
    (10, 'work', 1, 55, 'Бюджет', 1, 'archive'), (20, 'home', 3, 66, 'Отпуск', 1, 'archive');
)sql");
    }

    // Meant for SELECT COUNT(*), which gives exactly one row even when nothing matches, so the
    // value is taken from the result directly.
    std::int64_t count(const std::string& sql) {
        auto conn = store().lock();
        return *conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    }
};

TEST_F(LetterMoves, LocationOfStoredLetters) {
    // The letter row holds just a mailbox id; the location gives that folder's name, INBOX, along
    // with the account and the uid 55.
    auto where = mail::message_location(store(), 10);
    ASSERT_TRUE(where.ok()) << where.error().text();
    EXPECT_EQ(*where, (mail::LetterLocation{"work", "INBOX", 55}));

    // An unknown id is an error here, unlike in move_message_local, which accepts it silently.
    auto missing = mail::message_location(store(), 999);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "хранилище: Query returned no rows");
}

TEST_F(LetterMoves, MoveIntoAFolderOfTheRoleOrOutOfTheStore) {
    // The target is found by role within the letter's own account: folder 2. The uid 55 belonged
    // to INBOX and means nothing in another folder, so it is replaced by the negated row id, -10,
    // which cannot clash with a server uid. The pending mark is cleared.
    ASSERT_TRUE(mail::move_message_local(store(), 10, "archive").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE id = 10 AND mailbox_id = 2 AND uid = -10 AND pending IS NULL"),
              1);
    // Moved in the store alone, the letter has no server location yet.
    auto where = mail::message_location(store(), 10);
    // The placeholder uid of -10 does not fit an unsigned uid, so the location is refused instead
    // of pointing at a wrong letter.
    ASSERT_FALSE(where.ok());
    EXPECT_EQ(where.error().text(), "хранилище: Integer -10 out of range at index 2");

    // The other account has no archive: the letter leaves the store, full-text entry included.
    ASSERT_TRUE(mail::move_message_local(store(), 20, "archive").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE id = 20"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH '\"отпуск\"*'"), 0);
    // Letter 10 is still indexed. This also shows that a query of this form does match, so the
    // zero above means a removed entry and not a bad query.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH '\"бюджет\"*'"), 1);

    // Moving a letter that does not exist succeeds and changes nothing: the one letter left is
    // letter 10.
    ASSERT_TRUE(mail::move_message_local(store(), 999, "archive").ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
}

TEST_F(MailLists, VipNudgeQuestion) {
    exec(R"sql(
INSERT INTO vip_nudges (message_id, ask) VALUES (1, NULL), (2, ''), (3, 'Согласуйте договор'), (4, X'01');
)sql");
    // A NULL question (letter 1) and no row at all (letter 99) give the same nullopt, while the
    // empty text of letter 2 stays an empty text. A caller can tell "no question" from "an empty
    // one", but not a missing row from a NULL.
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        {1, std::nullopt}, {2, ""}, {3, "Согласуйте договор"}, {99, std::nullopt}};
    for (const auto& [letter, expected] : cases) {
        auto ask = persons::vip_nudge_ask(store(), letter);
        ASSERT_TRUE(ask.ok()) << letter << ": " << ask.error().text();
        EXPECT_EQ(*ask, expected) << letter;
    }
    // A blob is neither text nor NULL, so it is reported as a storage error and not taken for "no
    // question".
    auto bad = persons::vip_nudge_ask(store(), 4);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CoreError::Kind::Storage);
}

}  // namespace
