#include "core/store/sqlite_library.hpp"

#include <sqlite3.h>

#include "core/store/wal_frame_joining.hpp"

namespace vrk::store {
namespace {

// A statement inside a transaction keeps its own undo while the triggers it
// fires (full-text index, thread totals) write. Past SQLite's 64 KiB it goes
// to a temporary file, and storing one letter is past it, so every letter
// wrote its pages twice. Larger statements (a migration, a wipe) still spill,
// so memory stays bounded; sorts and temporary tables keep spilling to files
// as usual (held in memory, sorting 100,000 letters with their bodies took
// 370 MB). SQLite takes the limit as the block size of that undo: a statement
// that keeps undo allocates one such block, which glibc hands out again from
// its heap; an allocator that maps every block this large afresh would make
// it worth a smaller limit.
constexpr int kStatementUndoInMemory = 8 << 20;

}  // namespace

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
