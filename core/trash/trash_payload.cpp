#include "core/trash/trash_payload.hpp"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"
#include "core/text/base64.hpp"

namespace vrk::trash {
namespace {

using store::Connection;
using store::SqlParam;

constexpr std::array<std::string_view, 7> kTrashTables = {
    "tasks", "events", "drafts", "protocols", "signatures", "event_files", "dossier_members",
};

// ---- capture ---------------------------------------------------------------


json::Value encode_column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(stmt, i);
            return std::isfinite(d) ? json::Value(d) : json::Value(nullptr);
        }
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return text::repair_utf8(std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            return json::Value::object({{"$b64", text::base64_encode(std::span(p, p ? size : 0))}});
        }
        default: return nullptr;
    }
}

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Binding as the access layer does; the capture steps the statement itself
// because it must see each value's storage class, which the layer's typed
// getters do not show.
Status bind_params(Connection& conn, sqlite3_stmt* stmt, store::Params params) {
    const auto needed = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
    if (params.size() != needed) {
        const std::size_t reported = params.size() < needed ? params.size() : needed + 1;
        return CoreError::storage({SQLITE_OK, "Wrong number of parameters passed to query. Got " +
                                                  std::to_string(reported) + ", needed " + std::to_string(needed)});
    }
    for (std::size_t i = 0; i < needed; ++i) {
        const int at = static_cast<int>(i + 1);
        const auto& v = params[i].value();
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(stmt, at);
        else if (const auto* n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(stmt, at, *n);
        else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt, at, *d);
        else if (const auto* s = std::get_if<std::string_view>(&v))
            rc = sqlite3_bind_text64(stmt, at, s->data() ? s->data() : "", s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else {
            const auto& b = std::get<std::span<const std::uint8_t>>(v);
            rc = sqlite3_bind_blob64(stmt, at, b.data() ? b.data() : reinterpret_cast<const std::uint8_t*>(""),
                                     b.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return CoreError::storage(conn.last_error(rc));
    }
    return {};
}

// ---- restore ---------------------------------------------------------------

// How a table's primary key relates to the object a saved row stands for.
//
// tasks, drafts, signatures, protocols: "id" is a plain rowid that SQLite hands
// out again (the highest id comes back after a delete), so by the time of a
// restore it may belong to a newer, unrelated object. Replacing by key would
// silently destroy that object; such a row comes back under a fresh id instead.
// A row found under its old id with exactly its saved values is the same object,
// put back by an earlier restore of this item that stopped half-way, and is left
// as it is. Minutes are also unique by call: when another set of minutes of the
// same call exists now, the restore is refused rather than losing either one.
//
// events, event_files, dossier_members: the key is the object's own identity
// (account and event uid, plus file id; person and account), so a row under that
// key now is the same event, file or dossier entry (an event merely hidden by the
// delete, a copy the server sent again), and replacing it is what the user asks for.
bool has_rowid_key(std::string_view table) {
    return table == "tasks" || table == "drafts" || table == "signatures" || table == "protocols";
}

std::string quoted_column(std::string_view name) {
    std::string out = "\"";
    for (char c : name)
        if (c != '"') out.push_back(c);
    out.push_back('"');
    return out;
}

// Statement parameters for saved values; owns the texts and bytes the
// parameters point into while the statement runs.
class BoundValues {
public:
    void add(const json::Value& v) {
        using T = json::Value::value_t;
        switch (v.type()) {
            case T::null: params_.emplace_back(nullptr); break;
            case T::boolean: params_.emplace_back(std::int64_t{v.get<bool>() ? 1 : 0}); break;
            case T::number_integer: params_.emplace_back(v.get<std::int64_t>()); break;
            case T::number_unsigned: {
                const auto u = v.get<std::uint64_t>();
                if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    params_.emplace_back(static_cast<std::int64_t>(u));
                else
                    params_.emplace_back(static_cast<double>(u));
                break;
            }
            case T::number_float: params_.emplace_back(v.get<double>()); break;
            case T::string: params_.emplace_back(std::string_view(v.get_ref<const std::string&>())); break;
            case T::object: {
                auto b64 = v.find("$b64");
                if (b64 != v.end() && b64->is_string()) {
                    // Damaged text gives an empty BLOB rather than failing the whole restore.
                    auto bytes = text::base64_decode(b64->get_ref<const std::string&>());
                    blobs_.push_back(bytes ? std::move(*bytes) : store::Blob{});
                    params_.emplace_back(std::span<const std::uint8_t>(blobs_.back()));
                    break;
                }
                texts_.push_back(json::to_json_text(v));
                params_.emplace_back(std::string_view(texts_.back()));
                break;
            }
            default:  // arrays
                texts_.push_back(json::to_json_text(v));
                params_.emplace_back(std::string_view(texts_.back()));
        }
    }
    store::Params params() const { return params_; }

private:
    std::vector<SqlParam> params_;
    std::deque<std::string> texts_;  // a deque keeps earlier elements in place as it grows
    std::deque<store::Blob> blobs_;
};


bool text_member(const SavedRow& row, const std::string& name) {
    auto it = row.find(name);
    return it != row.end() && it->second.is_string();
}

Result<bool> any_row(Connection& conn, const std::string& sql, store::Params params) {
    auto rows = conn.query_rows(sql, params, [](const store::Row& r) { return r.integer(0); });
    if (!rows) return std::move(rows).error();
    return !rows->empty();
}

// Whether a row holding exactly these saved values is already in the table.
Result<bool> already_in_place(Connection& conn, std::string_view table, const SavedRow& row) {
    std::string sql = "SELECT 1 FROM " + std::string(table) + " WHERE ";
    BoundValues values;
    int n = 0;
    for (const auto& [name, value] : row) {
        if (n > 0) sql += " AND ";
        sql += quoted_column(name) + " IS ?" + std::to_string(++n);
        values.add(value);
    }
    sql += " LIMIT 1";
    return any_row(conn, sql, values.params());
}

Result<bool> id_taken(Connection& conn, std::string_view table, std::int64_t id) {
    const SqlParam param(id);
    return any_row(conn, "SELECT 1 FROM " + std::string(table) + " WHERE id = ?1", store::Params(&param, 1));
}

Result<bool> call_has_minutes(Connection& conn, const json::Value& call_id) {
    const SqlParam param(std::string_view(call_id.get_ref<const std::string&>()));
    return any_row(conn, "SELECT 1 FROM protocols WHERE call_id = ?1", store::Params(&param, 1));
}

Status insert_row(Connection& conn, std::string_view verb, std::string_view table, const SavedRow& row) {
    std::string columns, placeholders;
    BoundValues values;
    int n = 0;
    for (const auto& [name, value] : row) {
        if (n > 0) {
            columns += ", ";
            placeholders += ", ";
        }
        columns += quoted_column(name);
        placeholders += "?" + std::to_string(++n);
        values.add(value);
    }
    const std::string sql = std::string(verb) + " INTO " + std::string(table) + " (" + columns + ") VALUES (" +
                            placeholders + ")";
    auto done = conn.execute(sql, values.params());
    if (!done) return std::move(done).error();
    return {};
}

// Puts one row of a table keyed by rowid back without touching another object's row.
Status restore_rowid_row(Connection& conn, std::string_view table, SavedRow& row) {
    if (auto id = saved_integer(row, "id")) {
        VRK_TRY_ASSIGN(bool in_place, already_in_place(conn, table, row));
        if (in_place) return {};
        VRK_TRY_ASSIGN(bool taken, id_taken(conn, table, *id));
        if (taken) row.erase("id");
    }
    if (table == "protocols" && text_member(row, "call_id")) {
        VRK_TRY_ASSIGN(bool clash, call_has_minutes(conn, row.at("call_id")));
        if (clash)
            return CoreError::other(
                "корзина: у этой встречи уже есть другой протокол — удалите его, чтобы вернуть этот");
    }
    VRK_TRY(insert_row(conn, "INSERT", table, row));
    if (!row.contains("id")) row["id"] = conn.last_insert_rowid();
    return {};
}

}  // namespace

// ---- the record ------------------------------------------------------------

void Part::read(json::RecordReader& r) { r.required("tbl", tbl).required("rows", rows); }

void write_json(json::Writer& w, const Part& part) {
    w.begin_object().field("tbl", part.tbl).field("rows", part.rows).end_object();
}

std::string Part::serialize(const std::vector<Part>& parts) { return json::to_json_text(parts); }

Result<std::vector<Part>> Part::deserialize(std::string_view text) {
    return json::read_json<std::vector<Part>>(text);
}

Result<std::vector<SavedRow>> trash_rows_deserialize(const json::Value& value) {
    return json::read_json<std::vector<SavedRow>>(value);
}

std::optional<std::int64_t> saved_integer(const SavedRow& row, std::string_view column) {
    auto it = row.find(std::string(column));
    if (it == row.end()) return std::nullopt;
    if (it->second.is_number_unsigned()) {
        const auto u = it->second.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->second.is_number_integer()) return it->second.get<std::int64_t>();
    return std::nullopt;
}

std::string saved_text(const SavedRow& row, std::string_view column) {
    auto it = row.find(std::string(column));
    return it != row.end() && it->second.is_string() ? it->second.get<std::string>() : std::string();
}

bool is_trash_table(std::string_view table) {
    for (auto known : kTrashTables)
        if (known == table) return true;
    return false;
}

// ---- capture ---------------------------------------------------------------

Result<std::optional<Part>> capture_trash_rows(Connection& conn, std::string_view table, std::string_view condition,
                                               store::Params params) {
    if (!is_trash_table(table))
        return CoreError::parse("корзина: таблица " + std::string(table) + " не поддерживается");
    const std::string sql = "SELECT * FROM " + std::string(table) + " WHERE " + std::string(condition);
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(conn.handle(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt(raw);
    if (prepared != SQLITE_OK) return CoreError::storage(conn.last_error(prepared));
    VRK_TRY(bind_params(conn, stmt.get(), params));

    const int columns = sqlite3_column_count(stmt.get());
    Part part{std::string(table), {}};
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return CoreError::storage(conn.last_error(rc));
        SavedRow row;
        for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(stmt.get(), i);
            row[name ? name : ""] = encode_column(stmt.get(), i);
        }
        part.rows.push_back(std::move(row));
    }
    if (part.rows.empty()) return std::optional<Part>{};
    return std::optional<Part>(std::move(part));
}

Result<std::optional<Part>> capture_trash_rows(Connection& conn, std::string_view table, std::string_view condition,
                                               std::initializer_list<SqlParam> params) {
    return capture_trash_rows(conn, table, condition, store::Params(params.begin(), params.size()));
}

// ---- restore ---------------------------------------------------------------

Result<std::vector<Part>> restore_trash_rows(Connection& conn, const std::vector<Part>& parts, std::string_view kind) {
    std::vector<Part> written;
    for (const Part& part : parts) {
        if (!is_trash_table(part.tbl)) continue;  // a payload of a later version, or damaged: keep the rest
        Part& placed = written.emplace_back(Part{part.tbl, {}});
        for (SavedRow row : part.rows) {
            if (part.tbl == "signatures") row["is_default"] = 0;  // the user's current default stays
            if (part.tbl == "events") {
                auto hidden = row.find("hidden");
                if (kind == "event" && hidden != row.end() && hidden->second.is_number_integer() &&
                    hidden->second == 0) {
                    // The server copy was deleted with it; the restored event is a local one now.
                    row["href"] = nullptr;
                    row["etag"] = nullptr;
                }
                if (text_member(row, "account_id") && text_member(row, "uid")) {
                    VRK_TRY(conn.execute("DELETE FROM deleted_events WHERE account_id = ?1 AND uid = ?2",
                                         {row.at("account_id").get_ref<const std::string&>(),
                                          row.at("uid").get_ref<const std::string&>()}));
                }
            }
            if (has_rowid_key(part.tbl)) VRK_TRY(restore_rowid_row(conn, part.tbl, row));
            else VRK_TRY(insert_row(conn, "INSERT OR REPLACE", part.tbl, row));
            placed.rows.push_back(std::move(row));
        }
    }
    return written;
}

}  // namespace vrk::trash
