// Copies committed pages from vrk.sqlite's write-ahead log back into the file on
// a thread of its own. SQLite's automatic checkpoint runs inside the commit that
// crosses its threshold, so a writer would copy pages and flush the disk while
// it holds the store lock; here the writer only signals and goes on.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vrk::store {

class WalCheckpointer {
public:
    // Pages in the log after which a checkpoint is asked for; SQLite's own
    // automatic threshold.
    static constexpr int kDefaultThresholdPages = 1000;

    // Takes over checkpointing for `writer`, whose database file is `path`, with
    // a second connection of its own. Answers null (and leaves SQLite's
    // automatic checkpoint in place) when that connection cannot be opened.
    static std::unique_ptr<WalCheckpointer> start(sqlite3* writer, const std::string& path,
                                                  int threshold_pages = kDefaultThresholdPages);

    // Gives the writer back its automatic checkpoint and stops the thread; the
    // writer must not be committing at the same time.
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Checkpoints run so far, and a wait for the count to reach `count`.
    std::uint64_t checkpoints_done() const;
    bool wait_for_checkpoints(std::uint64_t count, std::chrono::milliseconds limit) const;

private:
    WalCheckpointer(sqlite3* writer, sqlite3* own, int threshold_pages);
    static int on_commit(void* self, sqlite3* db, const char* schema, int pages_in_log);
    void run();

    sqlite3* writer_;
    sqlite3* own_;
    int threshold_pages_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::uint64_t done_ = 0;
    std::thread thread_;
};

}  // namespace vrk::store
