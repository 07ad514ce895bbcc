// Bringing trash items back: the values as they were, the object's sync entry
// reattached, a newer object on a reused id kept, all or nothing under a
// failure with the sync guards off afterwards, and an event item limited to its
// own event whatever its payload says.
#include <gtest/gtest.h>

#include "core/trash/trash_items.hpp"
#include "core/trash/trash_purge.hpp"
#include "core/trash/trash_restore.hpp"
#include "tests/trash/trash_store.hpp"

namespace vrk::test {
namespace {

class TrashRestore : public TrashStore {
protected:
    // On failure the test is marked failed and an empty item returned, so a caller's comparison
    // fails too instead of reading a value that is not there.
    trash::TrashItem restore(std::int64_t id) {
        auto item = trash::restore_from_trash(*store, id);
        EXPECT_TRUE(item.ok()) << item.error().text();
        return item.ok() ? *item : trash::TrashItem{};
    }
    // Joins the two switches into one text, the task guard first: "00" means both are off, "10"
    // would mean that only the first is on.
    std::string guards() {
        return text("SELECT (SELECT enabled FROM task_sync_guard) || (SELECT enabled FROM obj_sync_guard)");
    }
};

TEST_F(TrashRestore, ObjectsComeBackWithTheirValuesAndTheirSyncEntries) {
    // The values are chosen to be hard to carry through JSON: 9e999 overflows to infinity in
    // SQLite, and the blob begins with a zero byte. The signature is marked as default to show
    // what becomes of that mark.
    exec("INSERT INTO tasks (id, kind, title, due, quote, created_at) VALUES (5, 'todo', 'Отчёт', 9e999, "
         "x'00ff10', 1);"
         "INSERT INTO signatures (id, name, html, text, is_default, updated_at) VALUES (4, 'Основная', '', '', 1, 1)");
    // The test inserts no sync entry itself; it appears along with the task. Its id is remembered
    // to prove later that the same entry is used again.
    const std::string task_entry = text("SELECT sync_id FROM task_sync_entries WHERE task_id = 5");
    ASSERT_TRUE(task_entry.starts_with("t-"));
    const auto task = put_and_delete("task", "tasks", 5);
    const auto signature = put_and_delete("signature", "signatures", 4);
    EXPECT_EQ(text("SELECT sync_id FROM trash WHERE id = " + std::to_string(task)), task_entry);
    const std::string data = text("SELECT data FROM trash WHERE id = " + std::to_string(task));
    EXPECT_TRUE(data.starts_with(R"([{"tbl":"tasks","rows":[{"account_id":null,"created_at":1,"done_at":null,)"
                                 R"("due":null,)"))
        << data;  // columns by name; an infinity has no JSON number
    // A blob is stored as an object with its bytes in base64: 00 ff 10 becomes "AP8Q".
    EXPECT_NE(data.find(R"("quote":{"$b64":"AP8Q"})"), std::string::npos) << data;
    // Read as two flags, deleted = 1 and purged = 0: an object in the trash counts as deleted for
    // sync, but not yet as gone for good.
    EXPECT_EQ(text("SELECT deleted || purged FROM task_sync_entries"), "10");

    EXPECT_EQ(restore(task), (trash::TrashItem{task, "task", "task", "", kFiledAt, ""}));
    EXPECT_EQ(restore(signature).kind, "signature");
    // The blob returns byte for byte, but the infinity was saved as null and stays null.
    EXPECT_EQ(text("SELECT hex(quote) || ' ' || typeof(due) FROM tasks WHERE id = 5"), "00FF10 null");
    // The signature was the default before it was deleted and comes back without that mark.
    EXPECT_EQ(number("SELECT is_default FROM signatures WHERE id = 4"), 0);
    EXPECT_EQ(text("SELECT sync_id || ' ' || task_id || ' ' || deleted || purged FROM task_sync_entries"),
              task_entry + " 5 00");
    EXPECT_EQ(number("SELECT count(*) FROM trash"), 0);
    EXPECT_EQ(guards(), "00");
}

TEST_F(TrashRestore, ADraftWhoseIdANewerDraftHoldsComesBackBesideIt) {
    exec("INSERT INTO drafts (id, payload, subject, updated_at) VALUES (1, '{}', 'Старый', 1)");
    const std::string old_entry = text("SELECT sync_id FROM obj_sync_entries WHERE kind = 'draft'");
    const auto item = put_and_delete("draft", "drafts", 1);
    // No id is given. The table is empty again, so SQLite hands out 1 once more, and the check
    // below makes sure of this clash before the restore is tried.
    exec("INSERT INTO drafts (payload, subject, updated_at) VALUES ('{}', 'Новый', 2)");
    ASSERT_EQ(number("SELECT id FROM drafts"), 1);

    // Row 1 is taken, so the old draft gets id 2 and its sync entry must move from key 1 to key 2.
    // The "20" expected below is that key followed by a cleared deleted flag.
    restore(item);
    EXPECT_EQ(text("SELECT group_concat(id || ':' || subject, ' ') FROM (SELECT * FROM drafts ORDER BY id)"),
              "1:Новый 2:Старый");
    // The old entry follows the old draft to its new id; the newer draft keeps its own.
    EXPECT_EQ(text("SELECT local_key || deleted FROM obj_sync_entries WHERE sync_id = '" + old_entry + "'"), "20");
    EXPECT_EQ(text("SELECT group_concat(local_key, ' ') FROM (SELECT local_key FROM obj_sync_entries WHERE kind = "
                   "'draft' ORDER BY local_key)"),
              "1 2");
}

TEST_F(TrashRestore, AFailureLeavesTheItemInTheTrashAndTheGuardsOff) {
    exec("INSERT INTO drafts (id, payload, updated_at) VALUES (1, '{}', 1), (2, '{}', 1)");
    // One trash item holds both rows here, so the restore has several writes that must succeed or
    // fail together.
    const auto item = put_and_delete("draft", "Два черновика", {{"drafts", "id IN (?1, ?2)", {1, 2}}});
    const std::string listed = text("SELECT sync_id FROM trash");

    // The extra step runs as part of the restore, and its error must undo the work already done.
    // Inserting into a table that does not exist is a simple way to make it fail with a storage
    // error.
    auto failed = trash::restore_from_trash(*store, item, [](store::Connection& conn) -> Status {
        VRK_TRY(conn.execute("INSERT INTO no_such_table VALUES (1)"));
        return {};
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), CoreError::Kind::Storage);
    EXPECT_EQ(guards(), "00");
    // Neither draft may remain, the item must still hold its sync ids, and no sync entry may be
    // live again: a half-done restore would show in one of these.
    EXPECT_EQ(number("SELECT count(*) FROM drafts"), 0);
    EXPECT_EQ(text("SELECT sync_id FROM trash"), listed);
    EXPECT_EQ(number("SELECT count(*) FROM obj_sync_entries WHERE deleted = 0"), 0);

    // The same item restores normally afterwards, which shows that the failed try used nothing up.
    restore(item);
    EXPECT_EQ(number("SELECT count(*) FROM drafts"), 2);
    EXPECT_EQ(number("SELECT count(*) FROM trash"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM obj_sync_entries WHERE deleted = 0 AND purged = 0"), 2);

    auto missing = trash::restore_from_trash(*store, item);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "не найдено: в корзине");
}

TEST_F(TrashRestore, APurgeAtStartSwitchesLeftoverGuardsOff) {
    exec("INSERT INTO drafts (id, payload, updated_at) VALUES (1, '{}', 1)");
    put_and_delete("draft", "drafts", 1);
    // Puts both guards in the state a broken-off run could leave behind; while they are on, the
    // next purge has to clear them.
    exec("UPDATE task_sync_guard SET enabled = 1; UPDATE obj_sync_guard SET enabled = 1");
    // The item was filed at kFiledAt, so this moment lies one second past its keeping time. Its
    // sync entry is then marked purged as well.
    ASSERT_TRUE(trash::purge_trash_before(*store, kFiledAt + trash::kTrashKeepSeconds + 1).ok());
    EXPECT_EQ(guards(), "00");
    EXPECT_EQ(number("SELECT purged FROM obj_sync_entries"), 1);
}

TEST_F(TrashRestore, AnEventItemWritesOnlyItsOwnEventAndFiles) {
    // A payload as another device's snapshot could carry it: rows for other
    // tables, other accounts and other events.
    const std::string data =
        R"([{"tbl":"events","rows":[{"account_id":"theirs","uid":"ev-1","data":"{}","start":1,"end_at":2,)"
        R"("status":"confirmed","hidden":0}]},)"
        R"({"tbl":"event_files","rows":[{"account_id":"theirs","uid":"other-event","file_id":"f1","name":"a.pdf",)"
        R"("mime":"application/pdf","bytes":{"$b64":"JVBE"},"created_at":1}]},)"
        R"({"tbl":"tasks","rows":[{"id":9,"kind":"todo","title":"Чужая","created_at":1}]},)"
        R"({"tbl":"drafts","rows":[{"id":9,"payload":"{}","updated_at":1}]}])";
    std::int64_t id = 0;
    {
        // The block limits how long the connection is held, so it is given back before restore()
        // goes to the store itself.
        auto conn = store->lock();
        ASSERT_TRUE(conn->execute("INSERT INTO trash (kind, title, account_id, data, deleted_at) VALUES ('event', "
                                  "'Встреча', 'mine', ?1, 1)",
                                  {data})
                        .ok());
        id = conn->last_insert_rowid();
    }
    restore(id);
    // The account comes from the trash row, "mine", and not from the payload, which says "theirs".
    EXPECT_EQ(text("SELECT account_id || ':' || uid FROM events"), "mine:ev-1");
    // The file names "other-event" in the payload but is written under the item's own "ev-1". Its
    // content "JVBE" decodes to the bytes 25 50 44.
    EXPECT_EQ(text("SELECT account_id || ':' || uid || ':' || hex(bytes) FROM event_files"), "mine:ev-1:255044");
    // The payload carried one row for each of these tables; a sum of zero means that neither was
    // written.
    EXPECT_EQ(number("SELECT (SELECT count(*) FROM tasks) + (SELECT count(*) FROM drafts)"), 0);
}

TEST_F(TrashRestore, ListingAndDeletingItems) {
    // Items 1 and 3 share a deletion time, so the list has to settle a tie.
    exec("INSERT INTO trash (id, kind, title, detail, account_id, data, deleted_at) VALUES "
         "(1, 'task', 'Первая', 'срок 01.02.2025', '', '[]', 100), "
         "(2, 'draft', 'Вторая', '', 'a1', '[]', 200), "
         "(3, 'signature', 'Третья', 'подпись', '', '[]', 100)");
    auto listed = trash::list_trash(*store);
    ASSERT_TRUE(listed.ok());
    std::vector<std::int64_t> order;
    for (const auto& item : *listed) order.push_back(item.id);
    // Newest first: item 2 has time 200. The two with time 100 follow by falling id, 3 before 1.
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_EQ(listed->front(), (trash::TrashItem{2, "draft", "Вторая", "", 200, "a1"}));

    // Deleting an id that does not exist is no error and removes nothing; the count of 2 below
    // comes from deleting item 3 alone.
    ASSERT_TRUE(trash::delete_trash(*store, 99).ok());
    ASSERT_TRUE(trash::delete_trash(*store, 3).ok());
    EXPECT_EQ(number("SELECT count(*) FROM trash"), 2);
    // No id stands for the whole trash, so the two remaining items go at once.
    ASSERT_TRUE(trash::delete_trash(*store, std::nullopt).ok());
    EXPECT_EQ(number("SELECT count(*) FROM trash"), 0);
}

}  // namespace
}  // namespace vrk::test
