// The frame-joining file layer. Only files opened as a write-ahead log hold
// anything back, and only a 24-byte write (a frame header: the log's own
// header is 32 bytes) that continues the write just before it, until the next
// call on the same file. Every other call on that file first writes what is
// held, so SQLite, other connections and the disk see the same bytes in the
// same order as without the layer.
//
// Only a header written while the log is being appended to is held: its page
// follows in the very next call. When SQLite rewrites the headers of frames
// already written (a commit that overwrote frames of its own transaction
// recomputes their checksums), each header follows a read, and the last one
// may be the last call before the process ends; held, it would be lost and
// the commit with it.
#include "core/store/wal_frame_joining.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace vrk::store {
namespace {

constexpr int kFrameHeaderBytes = 24;

struct JoiningFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool wal;
    sqlite3_int64 last_write_end;  // where the previous call, when a write, ended; else -1
    bool header_held;
    sqlite3_int64 header_offset;
    unsigned char header[kFrameHeaderBytes];
    unsigned char* frame;  // header and page side by side, grown to the page size
    int frame_capacity;
    sqlite3_io_methods methods;  // what SQLite calls: ours, shaped like the real file's
};

// The real file lives right after ours, in the memory SQLite gives the layer.
constexpr int kRealFileOffset = (sizeof(JoiningFile) + 15) / 16 * 16;

sqlite3_vfs* g_real_vfs = nullptr;

JoiningFile* joining(sqlite3_file* file) { return reinterpret_cast<JoiningFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return joining(file)->real; }

int write_held_header(JoiningFile* file) {
    file->last_write_end = -1;
    if (!file->header_held) return SQLITE_OK;
    file->header_held = false;
    return file->real->pMethods->xWrite(file->real, file->header, kFrameHeaderBytes, file->header_offset);
}

int write_frame(JoiningFile* file, const void* page, int bytes) {
    const int total = kFrameHeaderBytes + bytes;
    if (total > file->frame_capacity) {
        auto* grown = static_cast<unsigned char*>(sqlite3_realloc(file->frame, total));
        // Without memory the two parts go out as SQLite wrote them.
        if (grown == nullptr) {
            if (int rc = write_held_header(file); rc != SQLITE_OK) return rc;
            return file->real->pMethods->xWrite(file->real, page, bytes, file->header_offset + kFrameHeaderBytes);
        }
        file->frame = grown;
        file->frame_capacity = total;
    }
    std::memcpy(file->frame, file->header, kFrameHeaderBytes);
    std::memcpy(file->frame + kFrameHeaderBytes, page, static_cast<std::size_t>(bytes));
    file->header_held = false;
    file->last_write_end = file->header_offset + total;
    return file->real->pMethods->xWrite(file->real, file->frame, total, file->header_offset);
}

// ---- file methods ------------------------------------------------------------

int file_close(sqlite3_file* file) {
    JoiningFile* j = joining(file);
    const int held = write_held_header(j);
    const int closed = j->real->pMethods ? j->real->pMethods->xClose(j->real) : SQLITE_OK;
    sqlite3_free(j->frame);
    j->frame = nullptr;
    j->frame_capacity = 0;
    return held != SQLITE_OK ? held : closed;
}

int file_write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 offset) {
    JoiningFile* j = joining(file);
    if (j->wal) {
        if (j->header_held) {
            if (offset == j->header_offset + kFrameHeaderBytes && bytes > 0) return write_frame(j, data, bytes);
            if (int rc = write_held_header(j); rc != SQLITE_OK) return rc;
        }
        if (bytes == kFrameHeaderBytes && offset == j->last_write_end) {
            std::memcpy(j->header, data, kFrameHeaderBytes);
            j->header_offset = offset;
            j->header_held = true;
            return SQLITE_OK;
        }
        j->last_write_end = offset + bytes;
    }
    return j->real->pMethods->xWrite(j->real, data, bytes, offset);
}

// Writes what is held, then hands the call to the real file's own method.
template <auto Method, class... Args>
int after_held_header(sqlite3_file* file, Args... args) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return (real(file)->pMethods->*Method)(real(file), args...);
}

// Hands the call straight to the real file's own method: shared memory and
// the file's properties have nothing to do with what is held.
template <auto Method, class... Args>
auto straight(sqlite3_file* file, Args... args) {
    return (real(file)->pMethods->*Method)(real(file), args...);
}

using M = sqlite3_io_methods;

constexpr sqlite3_io_methods kMethods = {
    3,
    file_close,
    after_held_header<&M::xRead, void*, int, sqlite3_int64>,
    file_write,
    after_held_header<&M::xTruncate, sqlite3_int64>,
    after_held_header<&M::xSync, int>,
    after_held_header<&M::xFileSize, sqlite3_int64*>,
    after_held_header<&M::xLock, int>,
    after_held_header<&M::xUnlock, int>,
    after_held_header<&M::xCheckReservedLock, int*>,
    after_held_header<&M::xFileControl, int, void*>,
    straight<&M::xSectorSize>,
    straight<&M::xDeviceCharacteristics>,
    straight<&M::xShmMap, int, int, int, void volatile**>,
    straight<&M::xShmLock, int, int, int>,
    straight<&M::xShmBarrier>,
    straight<&M::xShmUnmap, int>,
    after_held_header<&M::xFetch, sqlite3_int64, int, void**>,
    straight<&M::xUnfetch, sqlite3_int64, void*>,
};

// A file's methods are ours where the real file has the method and absent
// where it has not (SQLite decides by them, for one whether the log can use
// shared memory), at the real file's version.
template <auto... Methods>
void mirror_absent(sqlite3_io_methods& ours, const sqlite3_io_methods& real) {
    ((real.*Methods == nullptr ? void(ours.*Methods = nullptr) : void()), ...);
}

sqlite3_io_methods methods_like(const sqlite3_io_methods& real) {
    sqlite3_io_methods ours = kMethods;
    ours.iVersion = real.iVersion < 1 ? 1 : (real.iVersion > 3 ? 3 : real.iVersion);
    mirror_absent<&M::xShmMap, &M::xShmLock, &M::xShmBarrier, &M::xShmUnmap, &M::xFetch, &M::xUnfetch>(ours, real);
    return ours;
}

// ---- the layer -----------------------------------------------------------------

int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    JoiningFile* j = joining(file);
    j->base.pMethods = nullptr;
    j->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealFileOffset);
    j->real->pMethods = nullptr;
    j->wal = (flags & SQLITE_OPEN_WAL) != 0;
    j->last_write_end = -1;
    j->header_held = false;
    j->header_offset = 0;
    j->frame = nullptr;
    j->frame_capacity = 0;
    const int rc = g_real_vfs->xOpen(g_real_vfs, name, j->real, flags, out_flags);
    // SQLite closes a file whose methods are set even when the open failed.
    if (const sqlite3_io_methods* methods = j->real->pMethods) {
        j->methods = methods_like(*methods);
        j->base.pMethods = &j->methods;
    }
    return rc;
}

// Everything but opening a file is the real layer's own work.
template <auto Method, class... Args>
auto to_real_layer(sqlite3_vfs*, Args... args) {
    return (g_real_vfs->*Method)(g_real_vfs, args...);
}

using V = sqlite3_vfs;

int layer_get_last_error(sqlite3_vfs*, int size, char* out) {
    return g_real_vfs->xGetLastError ? g_real_vfs->xGetLastError(g_real_vfs, size, out) : 0;
}

int layer_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
    if (g_real_vfs->iVersion >= 2 && g_real_vfs->xCurrentTimeInt64)
        return g_real_vfs->xCurrentTimeInt64(g_real_vfs, out);
    double days = 0;
    const int rc = g_real_vfs->xCurrentTime(g_real_vfs, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

const char* register_layer() {
    static sqlite3_vfs layer;
    g_real_vfs = sqlite3_vfs_find(nullptr);
    if (g_real_vfs == nullptr) return nullptr;
    layer = sqlite3_vfs{};
    layer.iVersion = 2;
    layer.szOsFile = kRealFileOffset + g_real_vfs->szOsFile;
    layer.mxPathname = g_real_vfs->mxPathname;
    layer.zName = "vrk-wal-frame-joining";
    layer.xOpen = layer_open;
    layer.xDelete = to_real_layer<&V::xDelete, const char*, int>;
    layer.xAccess = to_real_layer<&V::xAccess, const char*, int, int*>;
    layer.xFullPathname = to_real_layer<&V::xFullPathname, const char*, int, char*>;
    layer.xDlOpen = to_real_layer<&V::xDlOpen, const char*>;
    layer.xDlError = to_real_layer<&V::xDlError, int, char*>;
    layer.xDlSym = to_real_layer<&V::xDlSym, void*, const char*>;
    layer.xDlClose = to_real_layer<&V::xDlClose, void*>;
    layer.xRandomness = to_real_layer<&V::xRandomness, int, char*>;
    layer.xSleep = to_real_layer<&V::xSleep, int>;
    layer.xCurrentTime = to_real_layer<&V::xCurrentTime, double*>;
    layer.xGetLastError = layer_get_last_error;
    layer.xCurrentTimeInt64 = layer_current_time_int64;
    if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) return nullptr;
    return layer.zName;
}

}  // namespace

const char* wal_frame_joining_vfs() {
    static const char* const name = register_layer();
    return name;
}

}  // namespace vrk::store
