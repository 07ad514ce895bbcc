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

int file_read(sqlite3_file* file, void* out, int bytes, sqlite3_int64 offset) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xRead(real(file), out, bytes, offset);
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

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xTruncate(real(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xSync(real(file), flags);
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileSize(real(file), size);
}

int file_lock(sqlite3_file* file, int level) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xLock(real(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xUnlock(real(file), level);
}

int file_check_reserved_lock(sqlite3_file* file, int* out) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int file_control(sqlite3_file* file, int op, void* arg) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int file_sector_size(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }

int file_device_characteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int file_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
}

int file_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}

void file_shm_barrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }

int file_shm_unmap(sqlite3_file* file, int delete_flag) {
    return real(file)->pMethods->xShmUnmap(real(file), delete_flag);
}

int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int bytes, void** out) {
    if (int rc = write_held_header(joining(file)); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFetch(real(file), offset, bytes, out);
}

int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// One table per version of the real layer's methods, so SQLite never calls a
// method the real file lacks.
constexpr sqlite3_io_methods methods_of_version(int version) {
    return sqlite3_io_methods{version,
                              file_close,
                              file_read,
                              file_write,
                              file_truncate,
                              file_sync,
                              file_size,
                              file_lock,
                              file_unlock,
                              file_check_reserved_lock,
                              file_control,
                              file_sector_size,
                              file_device_characteristics,
                              version >= 2 ? file_shm_map : nullptr,
                              version >= 2 ? file_shm_lock : nullptr,
                              version >= 2 ? file_shm_barrier : nullptr,
                              version >= 2 ? file_shm_unmap : nullptr,
                              version >= 3 ? file_fetch : nullptr,
                              version >= 3 ? file_unfetch : nullptr};
}

constexpr sqlite3_io_methods kMethods[] = {methods_of_version(1), methods_of_version(2), methods_of_version(3)};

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
        const int version = methods->iVersion < 1 ? 1 : (methods->iVersion > 3 ? 3 : methods->iVersion);
        j->base.pMethods = &kMethods[version - 1];
    }
    return rc;
}

int layer_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    return g_real_vfs->xDelete(g_real_vfs, name, sync_dir);
}

int layer_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real_vfs->xAccess(g_real_vfs, name, flags, out);
}

int layer_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real_vfs->xFullPathname(g_real_vfs, name, size, out);
}

void* layer_dl_open(sqlite3_vfs*, const char* name) { return g_real_vfs->xDlOpen(g_real_vfs, name); }

void layer_dl_error(sqlite3_vfs*, int size, char* out) { g_real_vfs->xDlError(g_real_vfs, size, out); }

void (*layer_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real_vfs->xDlSym(g_real_vfs, handle, symbol);
}

void layer_dl_close(sqlite3_vfs*, void* handle) { g_real_vfs->xDlClose(g_real_vfs, handle); }

int layer_randomness(sqlite3_vfs*, int size, char* out) { return g_real_vfs->xRandomness(g_real_vfs, size, out); }

int layer_sleep(sqlite3_vfs*, int microseconds) { return g_real_vfs->xSleep(g_real_vfs, microseconds); }

int layer_current_time(sqlite3_vfs*, double* out) { return g_real_vfs->xCurrentTime(g_real_vfs, out); }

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
    layer.xDelete = layer_delete;
    layer.xAccess = layer_access;
    layer.xFullPathname = layer_full_pathname;
    layer.xDlOpen = layer_dl_open;
    layer.xDlError = layer_dl_error;
    layer.xDlSym = layer_dl_sym;
    layer.xDlClose = layer_dl_close;
    layer.xRandomness = layer_randomness;
    layer.xSleep = layer_sleep;
    layer.xCurrentTime = layer_current_time;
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
