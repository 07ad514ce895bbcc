/*
 * Reads one shared object out of the database as a JSON object. obj_sync_payload picks a reader by
 * kind, and the reader runs its query through first_row. A missing row travels back as an empty
 * optional and a failed query as an error, so a caller can tell an object that is gone from one
 * that could not be read. Dossier cards differ from the rest: their key has two parts, and their
 * content is put together from several queries.
 */
#include "core/object_sync/object_payload.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mail/accounts/accounts.hpp"
#include "core/store/connection.hpp"

namespace vrk::object_sync {
namespace {

// The person id before the first "|" (signed decimal, one leading sign
// allowed; anything else, or too large, is 0) and the account id after it.
std::pair<std::int64_t, std::string> split_dossier_key(std::string_view key) {
    const auto bar = key.find('|');
    std::string_view number = key.substr(0, bar);
    const std::string account = bar == std::string_view::npos ? std::string() : std::string(key.substr(bar + 1));
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus and, for an unsigned type,
    // no minus. A second sign, as in "--5", therefore fails to parse and gives 0.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    // Negative numbers reach one further: "-9223372036854775808" has the magnitude 2^63, which
    // equals its limit, while the same digits without the minus exceed theirs and give 0.
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    // from_chars stops at the first non-digit without an error, so "12x" would pass as 12;
    // comparing `end` with the end of the text rejects it.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || magnitude > limit)
        return {0, account};
    // Negated while still unsigned, because 2^63 does not fit a signed value: 0 - 2^63 wraps to
    // 2^63, and the cast turns that into INT64_MIN.
    const auto id = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return {id, account};
}

// The first row read by `reader`, or none.
template <class F>
auto first_row(store::Connection& conn, std::string_view sql, std::initializer_list<store::SqlParam> params,
               F&& reader) -> Result<std::optional<std::invoke_result_t<F, const store::Row&>>> {
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(sql, params, std::forward<F>(reader)));
    if (rows.empty()) return std::optional<std::invoke_result_t<F, const store::Row&>>();
    return std::optional(std::move(rows.front()));
}

// Columns are read by their position in the SELECT, from 0, so one inserted in the middle shifts
// the indexes after it. The subselect replaces the local row id in source_id with that message's
// message_id; it is NULL when no message matches, which opt_text turns into "".
Result<std::optional<json::Value>> draft_payload(store::Connection& conn, std::string_view key) {
    return first_row(conn,
                     "SELECT COALESCE(account_id,''), mode, (SELECT m.message_id FROM messages m WHERE "
                     "m.id=drafts.source_id), payload, subject, recipients, updated_at FROM drafts WHERE id=?1",
                     {key}, [](const store::Row& r) {
                         return json::Value{{"mailbox", mail::email_after_colon(r.text(0))},
                                            {"mode", r.text(1)},
                                            {"sourceMid", r.opt_text(2).value_or("")},
                                            {"payload", r.text(3)},
                                            {"subject", r.text(4)},
                                            {"recipients", r.text(5)},
                                            {"updatedAt", r.integer(6)}};
                     });
}

Result<std::optional<json::Value>> signature_payload(store::Connection& conn, std::string_view key) {
    return first_row(conn, "SELECT name, html, text, is_default, updated_at FROM signatures WHERE id=?1", {key},
                     [](const store::Row& r) {
                         // Signatures belong to no mailbox.
                         return json::Value{{"mailbox", ""},          {"name", r.text(0)},
                                            {"html", r.text(1)},       {"text", r.text(2)},
                                            {"isDefault", r.flag(3)}, {"updatedAt", r.integer(4)}};
                     });
}

Result<std::optional<json::Value>> protocol_payload(store::Connection& conn, std::string_view key) {
    return first_row(conn,
                     "SELECT account_id, room_id, call_id, title, started_at, status, data, created_at, updated_at "
                     "FROM protocols WHERE id=?1",
                     {key}, [](const store::Row& r) {
                         return json::Value{{"mailbox", mail::email_after_colon(r.text(0))},
                                            {"room", r.text(1)},
                                            {"callId", r.text(2)},
                                            {"title", r.text(3)},
                                            {"startedAt", r.integer(4)},
                                            {"status", r.text(5)},
                                            {"data", r.text(6)},
                                            {"createdAt", r.integer(7)},
                                            {"updatedAt", r.integer(8)}};
                     });
}

// The membership row decides, not the person row: a person who exists but is not a member under
// this account gives none. A key with an unreadable number arrives here as person 0 and goes
// through the same check.
Result<std::optional<json::Value>> dossier_payload(store::Connection& conn, std::string_view key) {
    const auto [person, account] = split_dossier_key(key);
    VRK_TRY_ASSIGN(const bool member,
                   conn.query_row("SELECT EXISTS (SELECT 1 FROM dossier_members WHERE person_id=?1 AND account_id=?2)",
                                  {person, account}, [](const store::Row& r) { return r.flag(0); }));
    if (!member) return std::optional<json::Value>();
    VRK_TRY_ASSIGN(auto payload,
                   first_row(conn, "SELECT name, category, org, role, notes, tags, fields FROM persons WHERE id=?1",
                             {person}, [&](const store::Row& r) {
                                 return json::Value{{"mailbox", mail::email_after_colon(account)},
                                                    {"name", r.text(0)},
                                                    {"category", r.text(1)},
                                                    {"org", r.text(2)},
                                                    {"role", r.text(3)},
                                                    {"notes", r.text(4)},
                                                    {"tags", r.text(5)},
                                                    {"fields", r.text(6)}};
                             }));
    // A membership row can be there without its person; then there is no object to attach the
    // addresses to.
    if (!payload) return payload;
    VRK_TRY_ASSIGN(auto emails,
                   store::collect_string_rows(conn, "SELECT lower(email) FROM person_emails WHERE person_id=?1", {person}));
    // The query has no ORDER BY, so the rows may come in any order; sorting lets equal sets of
    // addresses give equal payloads.
    std::sort(emails.begin(), emails.end());
    (*payload)["emails"] = std::move(emails);
    return payload;
}

}  // namespace

Result<std::optional<json::Value>> obj_sync_payload(store::Connection& conn, std::string_view kind,
                                                    std::string_view local_key) {
    if (kind == "draft") return draft_payload(conn, local_key);
    if (kind == "signature") return signature_payload(conn, local_key);
    if (kind == "protocol") return protocol_payload(conn, local_key);
    if (kind == "dossier") return dossier_payload(conn, local_key);
    // An unknown kind is an empty answer, not an error, so it looks the same as a missing row.
    return std::optional<json::Value>();
}

}  // namespace vrk::object_sync
