// A file layer under SQLite that writes each write-ahead-log frame with one
// system call instead of two. SQLite writes a frame as its 24-byte header and
// then its page at the next offset; on this store a batch of letters writes a
// few hundred frames, and half of the calls carried 24 bytes. Everything else
// passes straight to the platform's own layer.
#pragma once

namespace vrk::store {

// The name to open connections with; registered on first use (not as the
// default), over the platform's default layer. Null when registration failed,
// in which case connections open with the default layer.
const char* wal_frame_joining_vfs();

}  // namespace vrk::store
