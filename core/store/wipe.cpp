// The local data wipe of a device reset: every table but settings is emptied
// under one hold of the lock; the schema, the user's switches and the numbering
// of trash ids stay.
#include "core/store/store.hpp"

namespace vrk::store {
namespace {

std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

Status empty_tables(Connection& conn, const std::vector<std::string>& tables) {
    VRK_TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
    for (const auto& name : tables) {
        if (name == "settings" || name.starts_with("messages_fts")) continue;
        VRK_TRY(conn.execute("DELETE FROM " + quoted_identifier(name)));
    }
    VRK_TRY(conn.execute("INSERT INTO messages_fts (messages_fts) VALUES ('delete-all')"));
    VRK_TRY(conn.execute("DELETE FROM settings WHERE key LIKE 'owner_%' OR key LIKE 'facts_ai:%'"));
    // The sync triggers read these one-row tables; without their rows no local
    // change would ever be recorded for sync again.
    for (const char* guard : {"task_sync_guard", "proposal_sync_guard", "obj_sync_guard"})
        VRK_TRY(conn.execute(std::string("INSERT INTO ") + guard + " (enabled) VALUES (0)"));
    for (const char* clock : {"task_sync_clock", "proposal_sync_clock", "obj_sync_clock"})
        VRK_TRY(conn.execute(std::string("INSERT INTO ") + clock + " (id, value) VALUES (1, 0)"));
    return tx.commit();
}

}  // namespace

Status Store::wipe_local_data() {
    {
        auto conn = lock();
        VRK_TRY_ASSIGN(auto tables,
                       collect_string_rows(*conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                                  "NOT LIKE 'sqlite_%'"));
        VRK_TRY(conn->exec_batch("PRAGMA foreign_keys = OFF;"));
        auto emptied = empty_tables(*conn, tables);
        if (!emptied) {
            // Nothing was committed; leave the connection as it was found.
            (void)conn->exec_batch("PRAGMA foreign_keys = ON;");
            return emptied;
        }
        VRK_TRY(conn->exec_batch("PRAGMA foreign_keys = ON; VACUUM;"));
    }
    clear_store_cache();
    return {};
}

}  // namespace vrk::store
