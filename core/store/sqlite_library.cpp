#include "core/store/sqlite_library.hpp"

#include <sqlite3.h>

#include "core/store/wal_frame_joining.hpp"

namespace vrk::store {

const char* prepare_sqlite_library() {
    static const char* const layer = [] {
        // Refused (and harmless) once the library has started: then SQLite's
        // own defaults stay.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementUndoInMemory);
        return wal_frame_joining_vfs();
    }();
    return layer;
}

}  // namespace vrk::store
