// The frame-joining file layer: each log frame reaches the disk in one write,
// the log it writes is an ordinary one to any other connection, and a held
// frame header is on disk before anything else happens to the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/store/connection.hpp"
#include "core/store/sqlite_library.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::store {
namespace {

// Write calls this process has made, as the kernel counts them.
long long write_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& file, const char* layer) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close_v2(db); }
    void run(const std::string& sql) const {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    std::string text(const std::string& sql) const {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* value = sqlite3_column_text(stmt, 0);
            out = value ? reinterpret_cast<const char*>(value) : "NULL";
        } else {
            out = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

// Commits of one row each, kept in the log: the automatic checkpoint is off.
long long write_commits(const RawDb& db, int commits) {
    db.run("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;"
           "CREATE TABLE t (n INTEGER, b BLOB)");
    const long long before = write_calls();
    for (int n = 0; n < commits; ++n) db.run("INSERT INTO t VALUES (" + std::to_string(n) + ", randomblob(3000))");
    return write_calls() - before;
}

TEST(WalFrameJoining, EachFrameIsOneWriteAndTheLogReadsAsAnOrdinaryOne) {
    const char* layer = prepare_sqlite_library();
    ASSERT_NE(layer, nullptr);
    test::TempDir dir;
    const auto joined = (dir / "joined.sqlite").string();
    const auto plain = (dir / "plain.sqlite").string();
    constexpr int kCommits = 60;

    RawDb writer(joined, layer);
    const long long joined_writes = write_commits(writer, kCommits);
    long long plain_writes = 0;
    {
        RawDb other(plain, nullptr);
        plain_writes = write_commits(other, kCommits);
    }
    // Each commit writes the table's page and the first commit's schema
    // change a few more: SQLite's own layer needs two calls a frame.
    EXPECT_GE(plain_writes, 2 * kCommits);
    EXPECT_LE(joined_writes, plain_writes / 2 + 4);
    EXPECT_GE(joined_writes, kCommits);

    // With every commit still only in the log, a connection through SQLite's
    // own layer finds all of them whole.
    {
        RawDb reader(joined, nullptr);
        EXPECT_EQ(reader.text("SELECT COUNT(*) || ':' || SUM(n) || ':' || MIN(length(b)) FROM t"),
                  std::to_string(kCommits) + ":" + std::to_string(kCommits * (kCommits - 1) / 2) + ":3000");
        EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
    }
}

// A transaction larger than the page cache spills pages into the log before its
// commit; pages changed again are overwritten there, and the commit then
// rewrites the headers of those frames alone. The last one rewritten must reach
// the disk at once: a process that ends right after such a commit, before it
// touches the log again, must leave the whole transaction behind.
TEST(WalFrameJoining, ACommitWithRewrittenFrameHeadersSurvivesTheProcessEndingAtOnce) {
    const char* layer = prepare_sqlite_library();
    ASSERT_NE(layer, nullptr);
    test::TempDir dir;
    const auto file = (dir / "spilled.sqlite").string();
    EXPECT_EXIT(
        {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer);
            const int rc = sqlite3_exec(db,
                                        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = 8;"
                                        "CREATE TABLE t (n INTEGER PRIMARY KEY, b BLOB);"
                                        "BEGIN;"
                                        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 300) "
                                        "INSERT INTO t SELECT n, randomblob(3000) FROM k;"
                                        "UPDATE t SET b = zeroblob(2900);"
                                        "COMMIT;",
                                        nullptr, nullptr, nullptr);
            std::_Exit(rc == SQLITE_OK ? 0 : 1);  // no close, no checkpoint, nothing flushed
        },
        ::testing::ExitedWithCode(0), "");
    RawDb reader(file, nullptr);
    EXPECT_EQ(reader.text("SELECT COUNT(*) || ':' || SUM(length(b) = 2900) FROM t"), "300:300");
    EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
}

// Opens `file`'s log through the layer directly, as SQLite does.
struct LayerFile {
    sqlite3_vfs* vfs = sqlite3_vfs_find(prepare_sqlite_library());
    std::unique_ptr<std::max_align_t[]> memory;
    sqlite3_file* file = nullptr;
    bool open = false;

    explicit LayerFile(const std::string& wal_name) {
        memory.reset(new std::max_align_t[vfs->szOsFile / sizeof(std::max_align_t) + 1]);
        file = reinterpret_cast<sqlite3_file*>(memory.get());
        std::string name = wal_name;
        name.append(2, '\0');  // SQLite hands layers names followed by their (here empty) parameters
        int out = 0;
        EXPECT_EQ(vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL, &out),
                  SQLITE_OK);
        open = file->pMethods != nullptr;
    }
    ~LayerFile() { close(); }
    int write(const std::string& bytes, sqlite3_int64 at) const {
        return file->pMethods->xWrite(file, bytes.data(), static_cast<int>(bytes.size()), at);
    }
    int close() {
        if (!open) return SQLITE_OK;
        open = false;
        return file->pMethods->xClose(file);
    }
};

// SQLite decides by a file's methods what it may do with it (shared memory
// for the log, memory-mapped reads): the layer offers what the real file
// offers and nothing more.
TEST(WalFrameJoining, AFileOffersTheMethodsOfItsRealFile) {
    test::TempDir dir;
    for (const char* name : {"x.sqlite", "x.sqlite-wal"}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        std::ofstream(dir / "x.sqlite").put('\0');
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          (std::string(name).ends_with("-wal") ? SQLITE_OPEN_WAL : SQLITE_OPEN_MAIN_DB);
        std::string file_name = path.string();
        file_name.append(2, '\0');
        const sqlite3_io_methods* seen[2] = {};
        for (sqlite3_vfs* vfs : {sqlite3_vfs_find(nullptr), sqlite3_vfs_find(prepare_sqlite_library())}) {
            std::vector<std::max_align_t> memory(vfs->szOsFile / sizeof(std::max_align_t) + 1);
            auto* file = reinterpret_cast<sqlite3_file*>(memory.data());
            int out = 0;
            ASSERT_EQ(vfs->xOpen(vfs, file_name.c_str(), file, flags, &out), SQLITE_OK);
            const sqlite3_io_methods* m = file->pMethods;
            const bool ours = vfs != sqlite3_vfs_find(nullptr);
            seen[ours] = m;
            if (ours) {
                const sqlite3_io_methods* real = seen[0];
                EXPECT_EQ(m->iVersion, real->iVersion);
                EXPECT_EQ(m->xShmMap == nullptr, real->xShmMap == nullptr);
                EXPECT_EQ(m->xShmBarrier == nullptr, real->xShmBarrier == nullptr);
                EXPECT_EQ(m->xFetch == nullptr, real->xFetch == nullptr);
            }
            EXPECT_EQ(m->xClose(file), SQLITE_OK);
        }
    }
}

TEST(WalFrameJoining, AHeldFrameHeaderIsOnDiskBeforeTheNextCallOfAnyKind) {
    ASSERT_NE(prepare_sqlite_library(), nullptr);
    const std::string header(24, 'H');
    const std::string page(512, 'P');
    struct Case {
        const char* next;
        std::function<void(LayerFile&)> call;
        std::string expected_at_32;  // the file from offset 32 on, when the case is done
    };
    const std::vector<Case> cases = {
        {"its page", [&](LayerFile& f) { EXPECT_EQ(f.write(page, 32 + 24), SQLITE_OK); }, header + page},
        {"a read",
         [&](LayerFile& f) {
             char back[24] = {};
             EXPECT_EQ(f.file->pMethods->xRead(f.file, back, 24, 32), SQLITE_OK);
             EXPECT_EQ(std::string(back, 24), header);
         },
         header},
        {"a sync", [](LayerFile& f) { EXPECT_EQ(f.file->pMethods->xSync(f.file, SQLITE_SYNC_NORMAL), SQLITE_OK); },
         header},
        {"asking the size",
         [](LayerFile& f) {
             sqlite3_int64 size = 0;
             EXPECT_EQ(f.file->pMethods->xFileSize(f.file, &size), SQLITE_OK);
             EXPECT_EQ(size, 32 + 24);
         },
         header},
        {"a write elsewhere", [](LayerFile& f) { EXPECT_EQ(f.write("xy", 32 + 24 + 10), SQLITE_OK); },
         header + std::string(10, '\0') + "xy"},
        {"another header", [&](LayerFile& f) { EXPECT_EQ(f.write(std::string(24, 'G'), 32 + 24), SQLITE_OK); },
         header + std::string(24, 'G')},
        {"closing", [](LayerFile& f) { EXPECT_EQ(f.close(), SQLITE_OK); }, header},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        test::TempDir dir;
        const auto db = dir / "x.sqlite";
        std::ofstream(db).put('\0');  // the log takes its permissions from the database file
        {
            LayerFile wal(db.string() + "-wal");
            ASSERT_TRUE(wal.open);
            ASSERT_EQ(wal.write(std::string(32, 'W'), 0), SQLITE_OK);
            ASSERT_EQ(wal.write(header, 32), SQLITE_OK);
            c.call(wal);
        }
        const std::string content = test::read_file(db.string() + "-wal");
        ASSERT_GE(content.size(), 32u);
        EXPECT_EQ(content.substr(0, 32), std::string(32, 'W'));
        EXPECT_EQ(content.substr(32), c.expected_at_32);
    }
}

}  // namespace
}  // namespace vrk::store
