// A mail signature as the store keeps it and the front end sees it, and the
// list of them (the default first, then by name). Saving, choosing the default
// and deleting signatures are separate operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json
namespace vrk::store {
class Row;
class Store;
}  // namespace vrk::store

namespace vrk::mail {

struct Signature {
    static constexpr std::string_view kDecodingName = "Signature";

    std::int64_t id = 0;  // 0 in a save request: a new signature
    std::string name;
    std::string html;
    std::string text;
    bool is_default = false;

    // All five keys are required when the front end sends one back.
    void read(json::RecordReader& r);
    // Columns id, name, html, text, is_default.
    static Signature from_row(const store::Row& row);
    bool operator==(const Signature&) const = default;
};

// {"id","name","html","text","isDefault"}, every key always written.
void write_json(json::Writer& w, const Signature& signature);

// Every signature, the default first, then by name (binary order). Takes the
// store lock itself; any failure fails the whole list.
Result<std::vector<Signature>> list_signatures(store::Store& store);

}  // namespace vrk::mail
