// Opening and emptying the chat cache, and the user's own chat id it keeps.
// The operations on rooms and messages are in the files named in the header.
#include "chat/store/chat_store.hpp"

#include "chat/store/cache_schema.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chat {
namespace {

// Each migration is committed together with its version number, so a failure
// leaves the file at the last migration that completed and the next opening
// goes on from there.
Status run_migration(store::Connection& conn, int n) {
    VRK_TRY_ASSIGN(store::Transaction tx,
                   store::Transaction::begin(conn, store::Transaction::Kind::Immediate));
    VRK_TRY(conn.exec_batch(chat_cache_migration_sql(n)));
    VRK_TRY(conn.exec_batch("PRAGMA user_version = " + std::to_string(n)));
    return tx.commit();
}

Status prepare(store::Connection& conn) {
    VRK_TRY(conn.exec_batch("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"));
    VRK_TRY_ASSIGN(std::int64_t stored,
                   conn.query_row("PRAGMA user_version", {},
                                  [](const store::Row& r) { return r.integer(0); }));
    // The version is unsigned to us: a negative one can only come from a later
    // release, and a file of a later release opens as it is.
    const auto applied = static_cast<std::uint64_t>(stored);
    if (applied >= static_cast<std::uint64_t>(kChatCacheVersion)) return {};
    for (int n = static_cast<int>(applied) + 1; n <= kChatCacheVersion; ++n)
        VRK_TRY(run_migration(conn, n));
    return {};
}

}  // namespace

ChatStore::ChatStore(Passkey, store::Connection conn, Clock now_ms)
    : conn_(std::move(conn)), now_ms_(now_ms ? std::move(now_ms) : Clock(time::unix_ms_now)) {}

Result<std::shared_ptr<ChatStore>> ChatStore::open(store::Connection conn, Clock now_ms) {
    VRK_TRY(prepare(conn));
    return std::make_shared<ChatStore>(Passkey{}, std::move(conn), std::move(now_ms));
}

Status ChatStore::clear_all() {
    auto held = hold_conn();
    return conn_.exec_batch(
        "DELETE FROM messages; DELETE FROM receipts; DELETE FROM rooms; DELETE FROM reactions; "
        "DELETE FROM pending;");
}

Status ChatStore::run(std::string_view sql, std::initializer_list<store::SqlParam> params) {
    auto held = hold_conn();
    VRK_TRY(conn_.execute(sql, params));
    return {};
}

std::string ChatStore::me() const {
    std::lock_guard held(me_mu_);
    return me_;
}

void ChatStore::set_me(std::string user_id) {
    std::lock_guard held(me_mu_);
    me_ = std::move(user_id);
}

}  // namespace vrk::chat
