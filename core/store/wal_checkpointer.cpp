// The background checkpoint of vrk.sqlite's write-ahead log.
#include "core/store/wal_checkpointer.hpp"

#include <string_view>

#include "core/log/module_log.hpp"

namespace vrk::store {

// Opens the second connection and confirms the database is in WAL mode before constructing the
// object, since it is the constructor that replaces the writer's hook. Each early return closes
// `own` and leaves the writer untouched.
std::unique_ptr<WalCheckpointer> WalCheckpointer::start(sqlite3* writer, const std::string& path,
                                                        int threshold_pages) {
    sqlite3* own = nullptr;
    // Without the CREATE flag a missing file is an error rather than a new empty database. NOMUTEX
    // relies on one thread at a time using this connection: the worker alone from its start until
    // it is joined.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &own, flags, nullptr) != SQLITE_OK) {
        log::module_logger("store")->warn("хранилище: отдельное подключение для сброса журнала не открылось ({}), "
                                          "журнал сбрасывается при записи",
                                          own ? sqlite3_errmsg(own) : "нет памяти");
        // SQLite usually hands out a handle even when opening fails, and it must be closed, but
        // only after its error message has been read.
        sqlite3_close_v2(own);
        return nullptr;
    }
    sqlite3_busy_timeout(own, 5000);
    // A connection sees the log only once it has read the file; a checkpoint
    // before that copies nothing.
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(own, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        // The text belongs to the statement, so it is compared before the statement is finalized.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
        wal = text != nullptr && std::string_view(text) == "wal";
    }
    sqlite3_finalize(mode);
    if (!wal) {
        sqlite3_close_v2(own);
        return nullptr;
    }
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(writer, own, threshold_pages));
}

WalCheckpointer::WalCheckpointer(sqlite3* writer, sqlite3* own, int threshold_pages)
    : writer_(writer), own_(own), threshold_pages_(threshold_pages) {
    // Started in the body, when the mutex, condition and flags that run() uses are already
    // initialised.
    thread_ = std::thread([this] { run(); });
    // Replaces the automatic checkpoint: SQLite keeps one log hook per connection.
    sqlite3_wal_hook(writer_, &WalCheckpointer::on_commit, this);
}

WalCheckpointer::~WalCheckpointer() {
    // Comes first because it replaces the log hook, which holds a raw pointer to this object. The
    // connection is closed last, once the thread that uses it has been joined.
    sqlite3_wal_autocheckpoint(writer_, kDefaultThresholdPages);
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    sqlite3_close_v2(own_);
}

// Called by SQLite on the committing thread, so it only sets a flag. With a threshold of 1000, a
// log of 999 pages asks for nothing and one of 1000 does; requests made before the worker wakes
// merge into one.
int WalCheckpointer::on_commit(void* self, sqlite3*, const char*, int pages_in_log) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages_in_log < checkpointer->threshold_pages_) return SQLITE_OK;
    {
        std::lock_guard lock(checkpointer->mu_);
        checkpointer->wanted_ = true;
    }
    checkpointer->cv_.notify_all();
    return SQLITE_OK;
}

void WalCheckpointer::run() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) return;
        // Cleared before the copying starts, so a commit that arrives meanwhile sets it again and
        // gets another round.
        wanted_ = false;
        // Released during the disk work; otherwise on_commit would block the writer for the whole
        // checkpoint.
        lock.unlock();
        // Passive: copies what no reader still needs and never waits for the
        // writer; what is left goes with the next request.
        int in_log = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(own_, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            log::module_logger("store")->warn("хранилище: сброс журнала не удался: {}", sqlite3_errmsg(own_));
        lock.lock();
        // Counts finished attempts, including those that failed or came back busy.
        ++done_;
        cv_.notify_all();
    }
}

std::uint64_t WalCheckpointer::checkpoints_done() const {
    std::lock_guard lock(mu_);
    return done_;
}

// `count` is a total since the start, not a number of further rounds; false means the limit passed
// first.
bool WalCheckpointer::wait_for_checkpoints(std::uint64_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return done_ >= count; });
}

}  // namespace vrk::store
