/*
 * Keeps one settings row per account, whose presence alone is the mark; its value is not examined.
 */
#include "core/sync/unfinished_runs.hpp"

#include <string>

#include "core/store/store.hpp"

namespace vrk::sync {
namespace {

std::string mark_key(std::string_view account_id) { return "sync_unfinished:" + std::string(account_id); }

}  // namespace

Result<bool> begin_letters_run(store::Store& store, std::string_view account_id) {
    // Read before the write below, which would otherwise make every run look like the successor of
    // an unfinished one.
    VRK_TRY_ASSIGN(auto mark, store.get_setting(mark_key(account_id)));
    VRK_TRY(store.set_setting(mark_key(account_id), "1"));
    return mark.has_value();
}

Status finish_letters_run(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("DELETE FROM settings WHERE key = ?1", {mark_key(account_id)}));
    return {};
}

}  // namespace vrk::sync
