// The edit plan of one document, as a model proposes it or the version
// comparison builds it, with its JSON form. Applying it is docx_edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::documents {

// A change of text inside paragraph `p` (1-based).
struct Edit {
    static constexpr std::string_view kDecodingName = "Edit";
    std::uint64_t p = 0;
    std::string find;
    std::string replace;
    std::string why;
    std::optional<std::uint64_t> at;  // character position of `find`, when known

    void read(json::RecordReader& r);
    bool operator==(const Edit&) const = default;
};

// New paragraphs, one per line of `text`, after paragraph `after` (0: before the first).
struct Insert {
    static constexpr std::string_view kDecodingName = "Insert";
    std::uint64_t after = 0;
    std::string text;
    std::string why;

    void read(json::RecordReader& r);
    bool operator==(const Insert&) const = default;
};

// The removal of paragraph `p` as a whole.
struct Remove {
    static constexpr std::string_view kDecodingName = "Remove";
    std::uint64_t p = 0;
    std::string why;

    void read(json::RecordReader& r);
    bool operator==(const Remove&) const = default;
};

struct EditPlan {
    static constexpr std::string_view kDecodingName = "EditPlan";
    std::vector<Edit> edits;
    std::vector<Insert> insert;  // read from "insert" or "inserts"
    std::vector<Remove> remove;  // read from "remove" or "removes"

    void read(json::RecordReader& r);
    bool operator==(const EditPlan&) const = default;
};

void write_json(json::Writer& w, const Edit& edit);
void write_json(json::Writer& w, const Insert& insert);
void write_json(json::Writer& w, const Remove& remove);
void write_json(json::Writer& w, const EditPlan& plan);

// A plan from a JSON text; a key given twice (counting the two spellings of a
// list as one) is an error.
Result<EditPlan> read_edit_plan(std::string_view text);

// The compact JSON text of a plan.
std::string edit_plan_json(const EditPlan& plan);

}  // namespace vrk::documents
