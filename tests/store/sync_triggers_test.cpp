// The sync bookkeeping the triggers keep on every local change, whatever code
// makes it, and the guard that switches it off while remote changes are applied.
#include <gtest/gtest.h>

#include "tests/store/store_fixture.hpp"

using namespace vrk;
using namespace vrk::store;
using vrk::test::scalar;

namespace {

// Opens a fresh store for each test, changes its tables with plain SQL, and then reads what the
// triggers wrote to the sync entry tables. Every step takes the store lock only for its own
// statement, so the steps of a test follow one another without holding it. The central value is
// local_seq, which grows by one for each counted local change; the tests check when it moves, when
// it must stay, and which neighbouring entries must not be touched.
class SyncTriggers : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Store::open_file((dir / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok());
        // Store has to be opened before it can exist, so the member is an optional filled here;
        // the tests use it without checking.
        store.emplace(std::move(*opened));
    }
    // `where` is pasted into the SQL as it is, and "1" matches any row. The answer reads "task_id
    // local_seq deleted", with 0 for a NULL task_id. When nothing matches, the error's text is
    // returned, so the failed comparison shows it.
    std::string entry(const std::string& where) {
        auto conn = store->lock();
        auto row = conn->query_row("SELECT COALESCE(task_id, 0) || ' ' || local_seq || ' ' || deleted FROM "
                                   "task_sync_entries WHERE " + where, {}, [](const Row& r) { return r.text(0); });
        return row ? *row : row.error().text();
    }
    void exec(const std::string& sql) { test::exec(*store->lock(), sql); }

    // Declared before `store`, so it is destroyed after it: the database closes while the
    // directory object still exists.
    test::TempDir dir;
    std::optional<Store> store;
};

TEST_F(SyncTriggers, TaskLifecycleCountsLocalChanges) {
    exec("INSERT INTO tasks (id, kind, title, created_at, source) VALUES (1, 'task', 'Позвонить', 1, 'manual')");
    EXPECT_EQ(entry("1"), "1 1 0");
    exec("UPDATE tasks SET title = 'Перезвонить' WHERE id = 1");
    EXPECT_EQ(entry("1"), "1 2 0");
    exec("UPDATE tasks SET notified = 1 WHERE id = 1");  // not a watched column
    EXPECT_EQ(entry("1"), "1 2 0");
    exec("DELETE FROM tasks WHERE id = 1");
    // The entry outlives its task as a mark of the deletion: the task id is cleared, the change is
    // counted as the third, and deleted is 1.
    EXPECT_EQ(entry("1"), "0 3 1");
}

TEST_F(SyncTriggers, GuardSilencesTasksButNotProposalDeletes) {
    exec("INSERT INTO proposals (id, fingerprint, account_id, kind, quote, title, start, created_at) "
         "VALUES (1, 'f', 'a1', 'task', 'q', 't', 0, 1)");
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM proposal_sync_entries"), 1);
    // Setting enabled to 1 turns the guard on, which silences the bookkeeping rather than starting
    // it.
    exec("UPDATE task_sync_guard SET enabled = 1; UPDATE proposal_sync_guard SET enabled = 1;"
         "INSERT INTO tasks (id, kind, title, created_at, source) VALUES (2, 'task', 'Тихо', 1, 'manual');"
         "UPDATE tasks SET title = 'Ещё тише' WHERE id = 2; DELETE FROM tasks WHERE id = 2;"
         "DELETE FROM proposals WHERE id = 1;");
    // The insert, the update and the delete all left nothing behind, so not even a deletion mark
    // is made under the guard.
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM task_sync_entries"), 0);
    // The entry counted above is gone together with its proposal, although the guard was on.
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM proposal_sync_entries"), 0);
}

TEST_F(SyncTriggers, TrashPurgeMatchesWholeSyncIds) {
    // One trash row can name several entries, with their sync ids separated by a space, here one
    // from each entry table.
    exec("INSERT INTO task_sync_entries (sync_id, local_seq, deleted) VALUES ('t-aa', 2, 1), ('t-aab', 2, 1);"
         "INSERT INTO obj_sync_entries (sync_id, kind, local_seq, deleted) VALUES ('o-bb', 'draft', 4, 1);"
         "INSERT INTO trash (kind, title, data, deleted_at, sync_id) VALUES ('task', 'x', '{}', 1, 't-aa o-bb');"
         "DELETE FROM trash;");
    auto purged = collect_string_rows(
        *store->lock(),
        "SELECT sync_id || ' ' || purged || ' ' || local_seq FROM task_sync_entries UNION ALL "
        "SELECT sync_id || ' ' || purged || ' ' || local_seq FROM obj_sync_entries ORDER BY 1");
    ASSERT_TRUE(purged.ok());
    // The named entries are marked purged and counted once more: t-aa from 2 to 3, o-bb from 4 to
    // 5. t-aab begins like t-aa but is not in the list, so it keeps 0 and 2.
    EXPECT_EQ(*purged, (std::vector<std::string>{"o-bb 1 5", "t-aa 1 3", "t-aab 0 2"}));
}

TEST_F(SyncTriggers, PersonEditsMarkOnlyTheirOwnDossierEntries) {
    // The ids 1 and 12 are chosen because one begins with the other, so a loose match on the key's
    // start would touch both.
    exec("INSERT INTO persons (id, name, created_at, updated_at) VALUES (1, 'Иван', 1, 1), (12, 'Пётр', 1, 1);"
         "INSERT INTO dossier_members (person_id, account_id) VALUES (1, 'a1'), (12, 'a1');");
    auto seqs = [&] {
        return collect_string_rows(*store->lock(), "SELECT local_key || '=' || local_seq FROM obj_sync_entries "
                                                   "WHERE kind = 'dossier' ORDER BY local_key");
    };
    // A key is the person id, "|" and the account id. "12|a1" comes first because the character
    // "2" sorts before "|".
    EXPECT_EQ(*seqs(), (std::vector<std::string>{"12|a1=1", "1|a1=1"}));
    // The statement names a watched column, but the value stays the same, so nothing is counted.
    exec("UPDATE persons SET name = 'Иван' WHERE id = 1");  // unchanged value
    EXPECT_EQ(*seqs(), (std::vector<std::string>{"12|a1=1", "1|a1=1"}));
    exec("UPDATE persons SET name = 'Иван Петрович' WHERE id = 1");
    EXPECT_EQ(*seqs(), (std::vector<std::string>{"12|a1=1", "1|a1=2"}));
}

}  // namespace
