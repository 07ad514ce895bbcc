// What the trash leaves in the sync entries of the objects it files: each
// entry's sync id on the item, and the object's content as the entry's
// snapshot, in the form the user's other devices read, exactly.
#include <gtest/gtest.h>

#include "tests/trash/trash_store.hpp"

namespace vrk::test {
namespace {

// Checks the exact JSON text that filing a row in the trash leaves in the sync entry of a draft,
// signature, protocol, dossier or task. The fixture seeds one account, mailbox and letter for the
// rows to point at. A test inserts its objects, files and deletes them with put_and_delete, then
// follows the ids listed on the trash item to the entries. Tasks have their own entry table,
// task_sync_entries. Snapshots are compared as strings, so key order and number format count too.
class TrashSnapshots : public TrashStore {
protected:
    TrashSnapshots() {
        exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('custom:Anna@Corp.ru', 'custom', "
             "'anna@corp.ru', 'А', 1);"
             "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'custom:Anna@Corp.ru', 'INBOX');"
             "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, date) VALUES (7, "
             "'custom:Anna@Corp.ru', 1, 1, '<m1@corp.ru>', 1)");
    }
    // The snapshot of the entry an item lists; "none" when it has none.
    std::string snapshot_of(const std::string& table, const std::string& sync_id) {
        // COALESCE gives the same answer for a missing entry and for an entry whose snapshot is
        // NULL.
        return text("SELECT COALESCE((SELECT snapshot FROM " + table + " WHERE sync_id = '" + sync_id +
                    "'), 'none')");
    }
    std::string item_ids(std::int64_t item) {
        return text("SELECT sync_id FROM trash WHERE id = " + std::to_string(item));
    }
};

TEST_F(TrashSnapshots, ObjectsLeaveTheirPayloadsInTheirEntries) {
    // Draft 9 must be inserted before the UPDATE, which marks the entry that draft already has.
    // Two of the person's addresses differ only in case: the dossier is expected to lower-case
    // both, keep the repeat and sort the list.
    exec("INSERT INTO drafts (id, account_id, mode, source_id, payload, subject, recipients, updated_at) VALUES "
         "(3, 'custom:Anna@Corp.ru', 'reply', 7, '{\"to\":[]}', 'Ответ', 'boss@corp.ru', 50),"
         "(4, NULL, 'new', 99, 'x', '', '', 60), (9, NULL, 'new', NULL, 'y', '', '', 61);"
         "UPDATE obj_sync_entries SET local_only = 1 WHERE kind = 'draft' AND local_key = '9';"
         "INSERT INTO signatures (id, name, html, text, is_default, updated_at) VALUES (5, 'Подпись', '<b>А</b>', "
         "'А', 1, 70);"
         "INSERT INTO protocols (id, account_id, room_id, call_id, title, started_at, status, data, created_at, "
         "updated_at) VALUES (6, 'tg:room', '!r', 'c1', 'Планёрка', 10, 'sent', '{}', 11, 12);"
         "INSERT INTO persons (id, name, created_at, updated_at) VALUES (8, 'Иван', 1, 1);"
         "INSERT INTO person_emails (email, person_id) VALUES ('Ivan@Corp.ru', 8), ('ivan@corp.ru', 8), "
         "('a@x.ru', 8);"
         "INSERT INTO dossier_members (person_id, account_id) VALUES (8, 'custom:Anna@Corp.ru')");
    struct Case {
        std::string kind;
        trash::TrashSource rows;
        std::string snapshot;  // "" when the object has no entry that sync shares
    };
    // Keys are in alphabetical order in these snapshots. Draft 3 turns source_id 7 into that
    // letter's message id. The protocol names the account tg:room, which has no accounts row, so
    // its mailbox is empty.
    const Case cases[] = {
        {"draft", {"drafts", "id = ?1", {std::int64_t{3}}},
         R"({"mailbox":"anna@corp.ru","mode":"reply","payload":"{\"to\":[]}","recipients":"boss@corp.ru",)"
         R"("sourceMid":"<m1@corp.ru>","subject":"Ответ","updatedAt":50})"},
        // No account and a letter that is gone: empty texts, not nulls.
        {"draft", {"drafts", "id = ?1", {std::int64_t{4}}},
         R"({"mailbox":"","mode":"new","payload":"x","recipients":"","sourceMid":"","subject":"","updatedAt":60})"},
        {"draft", {"drafts", "id = ?1", {std::int64_t{9}}}, ""},
        {"signature", {"signatures", "id = ?1", {std::int64_t{5}}},
         R"({"html":"<b>А</b>","isDefault":true,"mailbox":"","name":"Подпись","text":"А","updatedAt":70})"},
        {"protocol", {"protocols", "id = ?1", {std::int64_t{6}}},
         R"({"callId":"c1","createdAt":11,"data":"{}","mailbox":"","room":"!r","startedAt":10,"status":"sent",)"
         R"("title":"Планёрка","updatedAt":12})"},
        {"dossier",
         {"dossier_members", "person_id = ?1 AND account_id = ?2",
          {std::int64_t{8}, std::string("custom:Anna@Corp.ru")}},
         R"({"category":"","emails":["a@x.ru","ivan@corp.ru","ivan@corp.ru"],"fields":"{}",)"
         R"("mailbox":"anna@corp.ru","name":"Иван","notes":"","org":"","role":"","tags":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.snapshot);
        const auto item = put_and_delete(c.kind, c.kind, {c.rows});
        const std::string listed = item_ids(item);
        // The device-only draft is still filed, as put_and_delete checks, but its item lists no
        // entry.
        if (c.snapshot.empty()) {
            EXPECT_EQ(listed, "");
            continue;
        }
        // 34 characters is the length of one id, so the item lists a single entry.
        ASSERT_EQ(listed.size(), 34u) << listed;
        EXPECT_EQ(snapshot_of("obj_sync_entries", listed), c.snapshot);
        // The delete that followed unlinked the entry and left the snapshot.
        EXPECT_EQ(text("SELECT (local_key IS NULL) || deleted FROM obj_sync_entries WHERE sync_id = '" + listed + "'"),
                  "11");
    }
}

TEST_F(TrashSnapshots, TasksLeaveTheirPortableFormInRowOrder) {
    // Task 3 gets sync_local only after its insert, when its entry already exists, so the list
    // below still has three ids.
    exec("INSERT INTO tasks (id, kind, title, position, created_at) VALUES (1, 'todo', 'Позвонить', 1, 1);"
         "INSERT INTO tasks (id, account_id, kind, title, due, who, message_id, quote, status, done_at, position, "
         "who_email, remind_me, remind_them, source, created_at) VALUES (2, 'custom:Anna@Corp.ru', 'waiting', "
         "'Отчёт', 100, 'Борис', 7, 'Пришлите \"отчёт\"', 'done', 90, 2.5, 'b@corp.ru', 0, 1, '', 1);"
         "INSERT INTO tasks (id, kind, title, created_at) VALUES (3, 'todo', 'Только здесь', 1);"
         "UPDATE tasks SET sync_local = 1 WHERE id = 3");
    const auto item = put_and_delete("task", "Задачи", {{"tasks", "id IN (?1, ?2, ?3)", {std::int64_t{1},
                                                                                          std::int64_t{2},
                                                                                          std::int64_t{3}}}});
    const std::string listed = item_ids(item);
    // The tasks are already deleted here, so the expected list comes from entries that outlive
    // them. rowid settles the order when local_seq is equal.
    EXPECT_EQ(listed, text("SELECT group_concat(sync_id, ' ') FROM (SELECT sync_id FROM task_sync_entries ORDER BY "
                           "local_seq, rowid)"));
    // Three ids of 34 characters and two spaces make 104, so the ids start at 0, 35 and 70, the
    // offsets used below.
    ASSERT_EQ(listed.size(), 3 * 34u + 2) << listed;
    // Unset dates are written as null and position as 1.0, but origin is left out because no
    // letter is linked. Unlike the object snapshots, the keys are not alphabetical.
    EXPECT_EQ(snapshot_of("task_sync_entries", listed.substr(0, 34)),
              R"({"kind":"todo","title":"Позвонить","due":null,"who":"","status":"open","doneAt":null,)"
              R"("remindAt":null,"position":1.0,"whoEmail":"","remindMe":true,"remindThem":false,"source":"manual"})");
    // An old row without a source is a letter's task; its letter gives the reference.
    EXPECT_EQ(snapshot_of("task_sync_entries", listed.substr(35, 34)),
              R"({"kind":"waiting","title":"Отчёт","due":100,"who":"Борис","status":"done","doneAt":90,)"
              R"("remindAt":null,"position":2.5,"whoEmail":"b@corp.ru","remindMe":false,"remindThem":true,)"
              R"("source":"mail","origin":{"mailbox":"anna@corp.ru","ref":"<m1@corp.ru>","msg":"","title":"",)"
              R"("quote":"Пришлите \"отчёт\""}})");
    // A task kept on this device keeps its old entry but gives no content.
    EXPECT_EQ(snapshot_of("task_sync_entries", listed.substr(70)), "none");
}

}  // namespace
}  // namespace vrk::test
