// The trash and sync: deleting an item purges the entries it lists, forgetting
// an id another device purged deletes nothing more, an event filed here gets
// the entry and snapshot other devices need, an event filed there comes into
// this trash once, and old items are put through the trash again once.
#include <gtest/gtest.h>

#include "core/json/strict_parse.hpp"
#include "core/trash/trash_backfill.hpp"
#include "core/trash/trash_items.hpp"
#include "core/trash/trash_restore.hpp"
#include "core/trash/trash_sync.hpp"
#include "tests/trash/trash_store.hpp"

namespace vrk::test {
namespace {

// Follows the link between a trash row and the sync entries whose ids it lists, separated by
// spaces in its sync_id column. Some tests write rows and entries by hand to check how ids are
// purged, forgotten and matched; others file real events and drafts through put_and_delete and
// then restore them, bring them in from a snapshot or backfill them. Entry state is read back as
// short strings of the deleted and purged flags and local_seq, the number that rises when an entry
// changes.
const std::string kA = "o-" + std::string(32, 'a');
const std::string kB = "o-" + std::string(32, 'b');

class TrashSync : public TrashStore {
protected:
    // Entries A and B of deleted objects, and one trash row listing them.
    std::int64_t row_listing(const std::string& list) {
        // OR IGNORE lets a test call this several times: entries that exist keep their current
        // flags and local_seq, so a later call does not reset them.
        exec("INSERT OR IGNORE INTO obj_sync_entries (sync_id, kind, local_key, deleted, local_seq) VALUES ('" + kA +
             "', 'draft', NULL, 1, 5), ('" + kB + "', 'draft', NULL, 1, 5)");
        // The lock is taken after exec, which takes it for itself, and is held until the new row's
        // id is read, so no other insert can come between.
        auto conn = store->lock();
        EXPECT_TRUE(conn->execute("INSERT INTO trash (kind, title, data, deleted_at, sync_id) VALUES ('draft', 'Ч', "
                                  "'[]', 1, ?1)",
                                  {list})
                        .ok());
        return conn->last_insert_rowid();
    }
    std::string entries() {
        // Sorted by sync_id, so A comes before B; an untouched entry reads 0:5.
        return text("SELECT group_concat(purged || ':' || local_seq, ' ') FROM (SELECT * FROM obj_sync_entries ORDER "
                    "BY sync_id)");
    }
    Status forget(const std::string& id) { return trash::trash_forget_sync_id(*store->lock(), id); }
};

TEST_F(TrashSync, DeletingAnItemPurgesItsEntriesButForgettingPurgesNothing) {
    const auto row = row_listing(kA + " " + kB);
    ASSERT_TRUE(trash::delete_trash(*store, row).ok());
    // Both entries are marked purged and move from local_seq 5 to the same next number, 6.
    EXPECT_EQ(entries(), "1:6 1:6");

    // Deleting removed the trash row but kept the entries, so they are set back by hand;
    // row_listing would leave them purged.
    exec("UPDATE obj_sync_entries SET purged = 0, local_seq = 5");
    row_listing(kA + " " + kB);
    ASSERT_TRUE(forget(kA).ok());
    // Forgetting one id only shortens the list; the row goes when its last id is forgotten.
    EXPECT_EQ(text("SELECT sync_id FROM trash"), kB);
    ASSERT_TRUE(forget(kB).ok());
    EXPECT_EQ(number("SELECT count(*) FROM trash"), 0);
    EXPECT_EQ(entries(), "0:5 0:5");
}

TEST_F(TrashSync, IdsAreMatchedAsWholeElementsOfTheList) {
    struct Case {
        std::string list, forgotten, left;  // "gone" when the row was deleted
    };
    // The first two cases forget a part of a listed id and a listed id with one more character,
    // which a plain substring or prefix match could confuse. The last two repeat an id, and one
    // call must remove both copies.
    const Case cases[] = {
        {kA + " " + kB, kA.substr(0, 20), kA + " " + kB},
        {kA + " " + kB, kB + "0", kA + " " + kB},
        {kA + " " + kA, kA, "gone"},
        {kA + " " + kB + " " + kA, kA, kB},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM trash");
        row_listing(c.list);
        ASSERT_TRUE(forget(c.forgotten).ok());
        const bool kept = number("SELECT count(*) FROM trash") == 1;
        EXPECT_EQ(kept ? text("SELECT sync_id FROM trash") : "gone", c.left) << c.list << " − " << c.forgotten;
    }

    exec("DELETE FROM trash");
    row_listing(kA);
    row_listing(kB + " " + kA);
    auto conn = store->lock();
    // An empty time leaves deleted_at as it was, at the 1 that row_listing wrote.
    ASSERT_TRUE(trash::trash_set_deleted_at_by_sync_id(*conn, kA, std::nullopt).ok());
    EXPECT_EQ(*trash::trash_deleted_at_by_sync_id(*conn, kA), std::optional<std::int64_t>(1));
    ASSERT_TRUE(trash::trash_set_deleted_at_by_sync_id(*conn, kA, 77).ok());
    // Both rows list A, one of them in second place, and both get the new time. The query uses
    // conn because text() would take the lock again.
    EXPECT_EQ(scalar<std::string>(*conn, "SELECT group_concat(deleted_at, ' ') FROM trash"), "77 77");
    EXPECT_EQ(*trash::trash_deleted_at_by_sync_id(*conn, "o-none"), std::nullopt);
}

TEST_F(TrashSync, AnEventFiledHereGetsItsEntryAndComesBackWithItPurged) {
    exec("INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES ('custom:Me@Corp.ru', 'ev-1', "
         "'{}', 10, 20, 'confirmed');"
         "INSERT INTO event_files (account_id, uid, file_id, name, mime, bytes, created_at) VALUES "
         "('custom:Me@Corp.ru', 'ev-1', 'f1', 'план.pdf', 'application/pdf', x'2550', 1)");
    const std::vector<trash::TrashSource> sources = {
        {"events", "account_id = ?1 AND uid = ?2", {std::string("custom:Me@Corp.ru"), std::string("ev-1")}},
        {"event_files", "account_id = ?1 AND uid = ?2", {std::string("custom:Me@Corp.ru"), std::string("ev-1")}},
    };
    const auto item = put_and_delete("event", "Планёрка", sources, "custom:Me@Corp.ru");
    const std::string entry = text("SELECT sync_id FROM obj_sync_entries WHERE kind = 'event'");
    EXPECT_EQ(text("SELECT sync_id FROM trash"), entry);
    // 102 reads as deleted 1, purged 0, local_seq 2. The event's entry keeps its local_key, unlike
    // a deleted draft's, which becomes NULL.
    EXPECT_EQ(text("SELECT local_key || ' ' || deleted || purged || local_seq FROM obj_sync_entries"),
              "ev-1|custom:Me@Corp.ru 102");
    const auto snapshot = json::Value::parse(text("SELECT snapshot FROM obj_sync_entries"));
    EXPECT_EQ(snapshot["mailbox"], "me@corp.ru");
    EXPECT_EQ(snapshot["uid"], "ev-1");
    EXPECT_EQ(snapshot["parts"][1]["tbl"], "event_files");
    // Blobs travel as base64 under $b64: the bytes 25 50 become JVA=.
    EXPECT_EQ(snapshot["parts"][1]["rows"][0]["bytes"]["$b64"], "JVA=");

    // Another device files the same event in its trash: the snapshot comes here.
    exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('custom:me@corp.ru', 'custom', "
         "'me@corp.ru', 'Я', 2), ('custom:old', 'custom', 'ME@corp.ru', 'Старый', 1)");
    {
        // The block releases the lock before text() and restore_from_trash need it.
        auto conn = store->lock();
        auto filed = trash::trash_event_from_sync(*conn, "o-remote", snapshot, 55, kFiledAt);
        ASSERT_TRUE(filed.ok()) << filed.error().text();
        EXPECT_TRUE(*filed);
        EXPECT_FALSE(*trash::trash_event_from_sync(*conn, "o-remote", snapshot, 55, kFiledAt));  // already there
        // A mailbox that matches no account here gives false, not an error.
        auto nobody = snapshot;
        nobody["mailbox"] = "nobody@corp.ru";
        EXPECT_FALSE(*trash::trash_event_from_sync(*conn, "o-x", nobody, 55, kFiledAt));
    }
    // Both accounts have this address if case is ignored; the one created first is expected,
    // though it was inserted second. The time is the 55 passed in, not kFiledAt.
    EXPECT_EQ(text("SELECT account_id || ' ' || title || ' ' || deleted_at || ' ' || sync_id FROM trash WHERE "
                   "sync_id = 'o-remote'"),
              "custom:old Планёрка 55 o-remote");
    // The filed rows name the local account instead of the one in the sender's id.
    EXPECT_NE(text("SELECT data FROM trash WHERE sync_id = 'o-remote'").find(R"("account_id":"custom:old")"),
              std::string::npos);

    auto restored = trash::restore_from_trash(*store, item);
    ASSERT_TRUE(restored.ok()) << restored.error().text();
    EXPECT_EQ(number("SELECT count(*) FROM events") + number("SELECT count(*) FROM event_files"), 2);
    // Restoring brings back both rows and purges the entry, raising local_seq from 2 to 3.
    EXPECT_EQ(text("SELECT deleted || purged || local_seq FROM obj_sync_entries"), "113");
}

TEST_F(TrashSync, OldItemsGoThroughTheTrashAgainOnce) {
    // Filed before the trash kept sync ids: a draft, a draft whose id a newer
    // draft took since, and an item of a table without entries.
    exec("INSERT INTO drafts (id, payload, subject, updated_at) VALUES (1, '{}', 'Старый', 1), (2, '{}', 'Ушёл', 1)");
    const auto old = put_and_delete("draft", "drafts", 1);
    const auto taken = put_and_delete("draft", "drafts", 2);
    // The old entries are deleted before the new draft 2 is inserted, so that draft keeps the
    // entry it gets.
    exec("UPDATE trash SET sync_id = '', deleted_at = 300; DELETE FROM obj_sync_entries;"
         "INSERT INTO drafts (id, payload, subject, updated_at) VALUES (2, '{}', 'Новый', 2);"
         "INSERT INTO trash (kind, title, data, deleted_at) VALUES ('person', 'Иван', "
         "'[{\"tbl\":\"persons\",\"rows\":[{\"id\":1}]}]', 400)");

    auto repaired = trash::trash_backfill_sync_ids(*store, kFiledAt);
    ASSERT_TRUE(repaired.ok()) << repaired.error().text();
    EXPECT_EQ(*repaired, 1u);
    EXPECT_EQ(text("SELECT group_concat(id || ':' || subject) FROM drafts"), "2:Новый");
    // The repaired draft comes last because it was filed again under a new id, yet it keeps its
    // time of 300. The other two stay as they were, without ids.
    EXPECT_EQ(text("SELECT group_concat(kind || ':' || deleted_at || ':' || (sync_id != ''), ' ') FROM (SELECT * "
                   "FROM trash ORDER BY id)"),
              "draft:300:0 person:400:0 draft:300:1");
    EXPECT_EQ(number("SELECT count(*) FROM trash WHERE id = " + std::to_string(old)), 0);
    EXPECT_EQ(number("SELECT count(*) FROM trash WHERE id = " + std::to_string(taken)), 1);
    // The join finds only the repaired item, since the others have an empty sync_id.
    EXPECT_EQ(text("SELECT deleted || (local_key IS NULL) FROM obj_sync_entries o JOIN trash t ON t.sync_id = "
                   "o.sync_id"),
              "11");
    // A second run repairs nothing, even though two items still have no sync id.
    EXPECT_EQ(*trash::trash_backfill_sync_ids(*store, kFiledAt), 0u);
}

}  // namespace
}  // namespace vrk::test
