/*
 * Keeps one SQLite connection behind a mutex and hands it out through a lock guard, beside caches
 * that have mutexes of their own. Opening prepares the schema on the bare connection, moves it
 * into the shared state, sets up the checkpointer and then runs the repairs, which take the lock
 * themselves. The mutex is not recursive, so a holder must release its guard before calling the
 * settings, version or other operations that lock. A guard destroyed by an exception marks the
 * connection, and the next holder rolls back what was left open.
 */
#include "core/store/store.hpp"

#include <exception>

#include "core/log/module_log.hpp"
#include "core/store/opening.hpp"
#include "core/store/wal_checkpointer.hpp"

namespace vrk::store {

// Lives on the heap so that moving a Store leaves the mutex and the connection in place, where
// existing guards point to them.
struct Store::Shared {
    GuardedConnection guarded;
    DerivedCache correspondents;
    DerivedCache lookups;
    DerivedCache persons;
    // Declared last so that it stops before the connection closes.
    std::unique_ptr<WalCheckpointer> checkpointer;
};

namespace {

// A store in a file with its log in WAL mode gets its checkpoints off the write
// path; one in memory has no log to copy.
std::unique_ptr<WalCheckpointer> checkpointer_for(Connection& conn) {
    // SQLite answers null or an empty name for an in-memory or temporary database.
    const char* file = sqlite3_db_filename(conn.handle(), "main");
    if (file == nullptr || *file == '\0') return nullptr;
    auto mode = conn.query_row("PRAGMA journal_mode", {}, [](const Row& r) { return r.text(0); });
    if (!mode || *mode != "wal") return nullptr;
    return WalCheckpointer::start(conn.handle(), file);
}

}  // namespace

// ---- derived caches --------------------------------------------------------

std::optional<std::any> DerivedCache::get(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void DerivedCache::put(const std::string& key, std::any value) {
    std::lock_guard lock(mu_);
    entries_[key] = std::move(value);
}

void DerivedCache::erase(const std::string& key) {
    std::lock_guard lock(mu_);
    entries_.erase(key);
}

void DerivedCache::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

bool DerivedCache::claim(const std::string& key) {
    std::lock_guard lock(mu_);
    return entries_.try_emplace(key, true).second;
}

// The cache mutex is free while `keep` runs, so `keep` may use this cache. The key must hold
// nothing but a bool, or any_cast throws; a key taken by claim() reads as success.
bool DerivedCache::kept_once(const std::string& key, const std::function<Status()>& keep,
                             std::string_view unavailable) {
    if (auto known = get(key)) return std::any_cast<bool>(*known);
    auto kept = keep();
    if (!kept) log::module_logger("store")->warn("{}: {}", unavailable, kept.error().text());
    put(key, kept.ok());
    return kept.ok();
}

// ---- the lock --------------------------------------------------------------

StoreLock::StoreLock(GuardedConnection& guarded)
    : hold_(guarded.mu), guarded_(&guarded), unwinding_at_take_(std::uncaught_exceptions()) {
    if (guarded.poisoned) {
        log::module_logger("store")->warn("хранилище: замок после паники в другом запросе — продолжаю");
        guarded.poisoned = false;
        // The failed holder may have left a transaction open; every later BEGIN
        // would fail on it.
        if (guarded.conn.in_transaction()) (void)guarded.conn.exec_batch("ROLLBACK");
    }
}

// Counts are compared because a guard may be taken while an exception is already unwinding: taken
// at 0 and destroyed at 1 marks, taken at 1 and destroyed at 1 does not. A moved-from guard owns
// no lock and marks nothing. The mutex is still held here, since hold_ is destroyed after this
// body.
StoreLock::~StoreLock() {
    if (hold_.owns_lock() && std::uncaught_exceptions() > unwinding_at_take_) guarded_->poisoned = true;
}

// ---- the store -------------------------------------------------------------

Store::Store(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

StoreLock Store::lock() { return StoreLock(shared_->guarded); }

DerivedCache& Store::correspondents_cache() { return shared_->correspondents; }
DerivedCache& Store::lookup_cache() { return shared_->lookups; }
DerivedCache& Store::persons_cache() { return shared_->persons; }

void Store::clear_store_cache() {
    shared_->correspondents.clear();
    shared_->lookups.clear();
}

// A failed read answers 0, the same as a database no migration has touched.
std::int64_t Store::schema_version() {
    auto conn = lock();
    auto v = conn->query_row("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); });
    return v ? *v : 0;
}

Result<std::optional<std::string>> Store::get_setting(std::string_view key) {
    auto conn = lock();
    std::optional<std::string> value;
    auto rows = conn->query_rows("SELECT value FROM settings WHERE key = ?1", {key},
                                 [](const Row& r) { return r.text(0); });
    if (!rows) return std::move(rows).error();
    if (!rows->empty()) value = std::move(rows->front());
    return value;
}

Status Store::set_setting(std::string_view key, std::string_view value) {
    auto conn = lock();
    auto changed = conn->execute(
        "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {key, value});
    if (!changed) return std::move(changed).error();
    return {};
}

Result<Store> Store::open(Connection conn, const OpenHooks& hooks) {
    VRK_TRY(prepare_schema(conn));
    auto shared = std::make_unique<Shared>();
    shared->guarded.conn = std::move(conn);
    // Must follow prepare_schema, which switches the journal to WAL: asked earlier, a new file
    // would get no checkpointer.
    shared->checkpointer = checkpointer_for(shared->guarded.conn);
    Store store(std::move(shared));
    VRK_TRY(repair_stored_data(store, hooks));
    return store;
}

Result<Store> Store::open_file(const std::string& path, const OpenHooks& hooks) {
    VRK_TRY_ASSIGN(Connection conn, Connection::open(path));
    return open(std::move(conn), hooks);
}

}  // namespace vrk::store
