// Process-wide set-up of the SQLite library, done once before the first
// connection opens: settings that must precede the library's own start, and
// the file layer every store connection opens with.
#pragma once

namespace vrk::store {

// Turns off SQLite's memory statistics (nothing of ours reads them, and
// keeping them takes a process-wide mutex on every allocation), keeps a
// statement's undo in memory up to 8 MiB, and answers the name of the file
// layer to open connections with, or null for the default one. The program
// calls it first thing, before any other thread can start the library; later
// calls only answer the name.
const char* prepare_sqlite_library();

}  // namespace vrk::store
