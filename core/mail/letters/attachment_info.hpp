// AttachmentInfo: one attachment of a letter as the letter list and the reading
// pane know it (name, size, type), and the JSON list of them kept in the
// `attachments` column of stored letters. Attachment bytes are not here.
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

namespace vrk::mail {

struct AttachmentInfo {
    static constexpr std::string_view kDecodingName = "AttachmentInfo";

    std::string name;
    std::int64_t size = 0;  // bytes
    std::string mime;

    // The stored form: a compact JSON array of {"name","size","mime"} objects.
    static std::string list_to_json(const std::vector<AttachmentInfo>& list);
    // Reads the stored form; each element is an object or a [name, size, mime]
    // array, and any fault makes the whole list unreadable.
    static Result<std::vector<AttachmentInfo>> list_from_json(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const AttachmentInfo&) const = default;
};

void write_json(json::Writer& w, const AttachmentInfo& a);

}  // namespace vrk::mail
