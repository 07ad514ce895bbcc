// The trash payload: every row a deletion removed, saved column by column as JSON
// so that a restore puts the same values back with the same storage classes.
// Which rows a kind of item takes, and the sync bookkeeping around filing and
// restoring, belong to the trash operations that call this.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"
#include "core/store/connection.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::trash {

// One saved row: column name → value, kept and written in ascending byte order
// of the names. A BLOB is {"$b64": its base64 text}.
using SavedRow = std::map<std::string, json::Value>;

// The saved rows of one table.
struct Part {
    static constexpr std::string_view kDecodingName = "Part";

    std::string tbl;
    std::vector<SavedRow> rows;

    // The text kept in trash.data: a compact JSON array of the parts.
    static std::string serialize(const std::vector<Part>& parts);
    // Reads trash.data back; failures are CoreError::Json.
    static Result<std::vector<Part>> deserialize(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const Part&) const = default;
};

void write_json(json::Writer& w, const Part& part);

// The rows of one part from an already parsed value (the "parts" of a deleted
// event's sync snapshot): an array of objects.
Result<std::vector<SavedRow>> trash_rows_deserialize(const json::Value& value);

// A saved column as a signed 64-bit integer; nothing when it is missing or
// holds anything else (a text, a fraction, a larger number).
std::optional<std::int64_t> saved_integer(const SavedRow& row, std::string_view column);
// A saved text column; "" when it is missing or holds no text.
std::string saved_text(const SavedRow& row, std::string_view column);

// Whether rows of `table` may be filed in and restored from the trash.
bool is_trash_table(std::string_view table);

// Reads the rows of `table` that match `condition` (an SQL expression with
// numbered parameters, such as "id = ?1"). Nothing when no row matched.
Result<std::optional<Part>> capture_trash_rows(store::Connection& conn, std::string_view table,
                                               std::string_view condition, store::Params params);
Result<std::optional<Part>> capture_trash_rows(store::Connection& conn, std::string_view table,
                                               std::string_view condition,
                                               std::initializer_list<store::SqlParam> params);

// Puts the rows of one trash item (of kind `kind`) back. Answers the parts as
// written: a row whose id had been given to another object meanwhile comes back
// under a fresh id, and its "id" member then holds that id, so the sync
// bookkeeping that follows attaches to the right row. Stops at the first failure;
// rows written before it stay.
Result<std::vector<Part>> restore_trash_rows(store::Connection& conn, const std::vector<Part>& parts,
                                             std::string_view kind);

}  // namespace vrk::trash
