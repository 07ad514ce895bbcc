// Store: the one handle to vrk.sqlite — a single SQLite connection behind the
// store lock. Every store operation of every subsystem takes the lock for its
// work and releases it before calling another operation that takes it.
// Opening (migrations and repairs) is in store_open.cpp; the queries of each
// subsystem live with that subsystem.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {

class Store;

// A stored letter as the thread-key computation sees it when the opening gives
// keys to letters that have none.
struct StoredLetterHeader {
    std::int64_t id = 0;
    std::optional<std::uint32_t> uid;  // absent for letters not yet on the server (uid < 1)
    std::optional<std::string> message_id;
    std::vector<std::string> references;
    std::string subject;
    std::string from_addr;
    std::string to_addrs;
    std::string cc_addrs;
    std::int64_t date = 0;
    std::string account_id;
};

// Work of the mail store that the opening runs. An absent hook skips its step.
struct OpenHooks {
    // Decides one letter's thread key on the caller's connection (lock held,
    // possibly inside a transaction); writes nothing.
    std::function<Result<std::string>(Connection&, const std::string& account_id, const StoredLetterHeader&)>
        assign_thread_key;
    // Rebuilds the contacts table from the stored letters; takes the lock itself.
    std::function<Status(Store&)> rebuild_contacts;
};

// A cache of values derived from stored rows, keyed by text, behind its own mutex.
class DerivedCache {
public:
    std::optional<std::any> get(const std::string& key) const;
    void put(const std::string& key, std::any value);
    void erase(const std::string& key);
    void clear();

    // True for the first caller that claims the key (until the cache is
    // cleared), false for every later or concurrent one.
    bool claim(const std::string& key);

    // Whether `keep` (which makes derived rows or objects ready) succeeded, run
    // once until the cache is cleared: a store that cannot keep them now is not
    // asked again before then. A failure is logged after `unavailable`.
    bool kept_once(const std::string& key, const std::function<Status()>& keep, std::string_view unavailable);

private:
    mutable std::mutex mu_;
    std::unordered_map<std::string, std::any> entries_;
};

// The connection with the mutex that guards it and the poison mark a holder
// leaves when its work is torn down by a fault.
struct GuardedConnection {
    std::mutex mu;
    bool poisoned = false;
    Connection conn;
};

// The lock guard: the caller's only way to the connection.
class StoreLock {
public:
    explicit StoreLock(GuardedConnection& guarded);
    StoreLock(StoreLock&&) = default;
    ~StoreLock();
    Connection& operator*() const { return guarded_->conn; }
    Connection* operator->() const { return &guarded_->conn; }

private:
    std::unique_lock<std::mutex> hold_;
    GuardedConnection* guarded_;
    // Faults already unwinding when the lock was taken; releasing the lock during
    // that same unwinding does not mark it again.
    int unwinding_at_take_;
};

class Store {
public:
    // Completes a freshly opened connection: pragmas, migrations to the current
    // schema, then the repairs of stored data.
    static Result<Store> open(Connection conn, const OpenHooks& hooks = {});

    // Opens (creating when missing) vrk.sqlite at `path` and then the store.
    static Result<Store> open_file(const std::string& path, const OpenHooks& hooks = {});

    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    // Waits until the lock is free. A lock left poisoned by a fault in another
    // job is taken over with a warning, and any transaction it left is rolled back.
    StoreLock lock();

    // Settings: text values under text keys; an absent key is not an error.
    Result<std::optional<std::string>> get_setting(std::string_view key);
    Status set_setting(std::string_view key, std::string_view value);

    // Empties every table but settings for a device reset; keeps the schema, the
    // user's switches and the sync bookkeeping rows the triggers depend on.
    Status wipe_local_data();

    // Derived-data caches: correspondents per account (directory), other lookups,
    // and the letters skipped by the requisites scan.
    DerivedCache& correspondents_cache();
    DerivedCache& lookup_cache();
    // What the persons list keeps while the store is open (its one-time
    // clean-up, its counts); the store cache clearing leaves it alone.
    DerivedCache& persons_cache();
    // Empties the correspondents and lookup caches (after an account is deleted,
    // a wipe, or a new directory).
    void clear_store_cache();

    std::int64_t schema_version();

private:
    struct Shared;
    explicit Store(std::unique_ptr<Shared> shared);
    std::unique_ptr<Shared> shared_;
};

}  // namespace vrk::store
