// Process-wide set-up of the SQLite library, done once before the first
// connection opens: settings that must precede the library's own start, and
// the file layer every store connection opens with.
#pragma once

namespace vrk::store {

// Turns off SQLite's memory statistics (nothing of ours reads them, and
// keeping them takes a process-wide mutex on every allocation), keeps a
// statement's undo in memory up to kStatementUndoInMemory, and answers the
// name of the file layer to open connections with, or null for the default
// one. The program calls it first thing, before any other thread can
// start the library; later calls only answer the name.
const char* prepare_sqlite_library();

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
inline constexpr int kStatementUndoInMemory = 8 << 20;

}  // namespace vrk::store
