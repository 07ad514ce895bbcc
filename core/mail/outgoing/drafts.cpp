#include "core/mail/outgoing/drafts.hpp"

#include <algorithm>
#include <limits>

#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/trash/trash_put.hpp"

namespace vrk::mail {
namespace {

using store::Connection;

constexpr const char* kUpdateSql =
    "UPDATE drafts SET account_id = ?1, mode = ?2, source_id = ?3, payload = ?4, subject = ?5, recipients = ?6, "
    "updated_at = ?7 WHERE id = ?8";
constexpr const char* kInsertSql =
    "INSERT INTO drafts (id, account_id, mode, source_id, payload, subject, recipients, updated_at) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6, ?7, ?8)";

// The highest draft id ever given. The table's ids come from SQLite's row ids,
// which give the id of the newest draft again once it is deleted; a composer
// still holding that id would then save over someone else's new draft.
constexpr const char* kLastIdSetting = "drafts_last_id";

// `key` is bound as given: an integer id, or the sync's decimal text, which the
// comparison with the integer column turns into a number.
Result<bool> update_existing(Connection& conn, const DraftContent& c, std::int64_t updated_at, store::SqlParam key) {
    const store::SqlParam params[] = {c.account_id, c.mode,       c.source_id, c.payload,
                                      c.subject,    c.recipients, updated_at,  key};
    VRK_TRY_ASSIGN(std::uint64_t changed, conn.execute(kUpdateSql, store::Params(params)));
    return changed == 1;
}

// A new draft takes an id above every id given before, whether or not its
// draft still exists; the id and the mark of it are written together.
Result<std::int64_t> insert_new(Connection& conn, const DraftContent& c, std::int64_t updated_at) {
    std::optional<store::Transaction> own;
    if (!conn.in_transaction()) {
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(conn, store::Transaction::Kind::Immediate));
        own.emplace(std::move(tx));
    }
    VRK_TRY_ASSIGN(std::int64_t id,
                   conn.query_row("SELECT MAX(COALESCE((SELECT MAX(id) FROM drafts), 0), COALESCE((SELECT "
                                  "CAST(value AS INTEGER) FROM settings WHERE key = ?1), 0)) + 1",
                                  {kLastIdSetting}, [](const store::Row& r) { return r.integer(0); }));
    VRK_TRY(conn.execute(kInsertSql,
                         {id, c.account_id, c.mode, c.source_id, c.payload, c.subject, c.recipients, updated_at}));
    VRK_TRY(conn.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
                         "excluded.value",
                         {kLastIdSetting, std::to_string(id)}));
    if (own) VRK_TRY(own->commit());
    return id;
}

std::string text_member(const json::Value& data, const char* key) {
    if (!data.is_object()) return {};
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A float, or an unsigned value beyond the signed range, counts as missing.
std::int64_t integer_member(const json::Value& data, const char* key) {
    if (!data.is_object()) return 0;
    auto it = data.find(key);
    if (it == data.end()) return 0;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                         : 0;
    }
    return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

Result<std::int64_t> upsert_draft(store::Store& store, std::optional<std::int64_t> id, const DraftContent& content,
                                  std::int64_t now) {
    auto conn = store.lock();
    if (id) {
        VRK_TRY_ASSIGN(bool updated, update_existing(*conn, content, now, *id));
        if (updated) return *id;
    }
    return insert_new(*conn, content, now);
}

Status delete_draft(store::Store& store, std::int64_t id) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("DELETE FROM drafts WHERE id = ?1", {id}));
    return {};
}

Status delete_draft_to_trash(store::Store& store, std::int64_t id, std::int64_t now) {
    auto conn = store.lock();
    // One transaction: a trash item without the delete would show the draft twice
    // (in the list and in the trash), a delete without the item would lose it.
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    auto label = store::draft_label(*conn, std::to_string(id));
    if (label) {
        VRK_TRY(trash::trash_put(*conn, "draft", label->title, label->detail, label->account_id,
                                 {{"drafts", "id = ?1", {id}}}, now));
    } else if (!store::is_no_row(label.error())) {
        return std::move(label).error();
    }
    VRK_TRY(conn->execute("DELETE FROM drafts WHERE id = ?1", {id}));
    return tx.commit();
}

Result<std::string> apply_draft_sync(Connection& conn, const std::optional<std::string>& local_key,
                                     const json::Value& data, std::string_view account_id, std::int64_t now) {
    DraftContent content;
    content.account_id = std::string(account_id);
    content.mode = text_member(data, "mode");
    content.payload = text_member(data, "payload");
    content.subject = text_member(data, "subject");
    content.recipients = text_member(data, "recipients");

    const std::string source_mid = text_member(data, "sourceMid");
    if (!source_mid.empty()) {
        VRK_TRY_ASSIGN(auto ids,
                       conn.query_rows("SELECT id FROM messages WHERE message_id = ?1 ORDER BY account_id=?2 "
                                       "DESC, id LIMIT 1",
                                       {source_mid, account_id}, [](const store::Row& r) { return r.integer(0); }));
        if (!ids.empty()) content.source_id = ids.front();
    }

    // Another device's clock may run ahead; a draft dated far in the future
    // would stay on top of the list for good.
    const std::int64_t latest =
        now > std::numeric_limits<std::int64_t>::max() - 60 ? std::numeric_limits<std::int64_t>::max() : now + 60;
    const std::int64_t updated_at = std::min(std::max<std::int64_t>(integer_member(data, "updatedAt"), 1), latest);

    if (local_key) {
        VRK_TRY_ASSIGN(bool updated, update_existing(conn, content, updated_at, std::string_view(*local_key)));
        if (updated) return *local_key;
    }
    VRK_TRY_ASSIGN(std::int64_t id, insert_new(conn, content, updated_at));
    return std::to_string(id);
}

}  // namespace vrk::mail
