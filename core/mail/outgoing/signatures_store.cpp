#include "core/mail/outgoing/signatures_store.hpp"

#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/unicode.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::mail {
namespace {

// Rewrites every row, so the chosen one ends up the only default.
constexpr const char* kMakeOnlyDefaultSql = "UPDATE signatures SET is_default = (id = ?1)";

}  // namespace

Result<std::int64_t> save_signature(store::Store& store, const Signature& s, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    VRK_TRY_ASSIGN(std::int64_t count, conn->query_row("SELECT COUNT(*) FROM signatures", {},
                                                       [](const store::Row& r) { return r.integer(0); }));
    const std::string_view name = text::trim(s.name);
    std::int64_t id = s.id;
    if (id != 0) {
        VRK_TRY(conn->execute("UPDATE signatures SET name = ?2, html = ?3, text = ?4, updated_at = ?5 WHERE id = ?1",
                              {id, name, s.html, s.text, now}));
    } else {
        const bool is_default = s.is_default || count == 0;
        VRK_TRY(conn->execute(
            "INSERT INTO signatures (name, html, text, is_default, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)",
            {name, s.html, s.text, is_default ? 1 : 0, now}));
        id = conn->last_insert_rowid();
    }
    if (s.is_default) VRK_TRY(conn->execute(kMakeOnlyDefaultSql, {id}));
    VRK_TRY(tx.commit());
    return id;
}

Status set_default_signature(store::Store& store, std::int64_t id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute(kMakeOnlyDefaultSql, {id}));
    return {};
}

Status delete_signature_to_trash(store::Store& store, std::int64_t id, std::int64_t now) {
    auto conn = store.lock();
    // One transaction: a half-done delete would leave the signature both listed
    // and in the trash, or gone without a trash item, or gone without a default.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    auto label = store::signature_name(*conn, std::to_string(id));
    if (!label) {
        if (!store::is_no_row(label.error())) return std::move(label).error();
        return tx.commit();  // already gone: nothing to file
    }
    VRK_TRY_ASSIGN(bool was_default, conn->query_row("SELECT is_default FROM signatures WHERE id = ?1", {id},
                                                     [](const store::Row& r) { return r.flag(0); }));
    VRK_TRY(trash::trash_put(*conn, "signature", label->title, label->detail, label->account_id,
                             {{"signatures", "id = ?1", {id}}}, now));
    VRK_TRY(conn->execute("DELETE FROM signatures WHERE id = ?1", {id}));
    if (was_default) {
        // Equal save times are decided by the newer row, so the choice is stable.
        VRK_TRY(
            conn->execute("UPDATE signatures SET is_default = 1 WHERE id = (SELECT id FROM signatures ORDER BY "
                          "updated_at DESC, id DESC LIMIT 1)"));
    }
    return tx.commit();
}

}  // namespace vrk::mail
