/*
 * Converts attachment records to and from the JSON kept with a letter.
 */
#include "core/mail/letters/attachment_info.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::mail {

void AttachmentInfo::read(json::RecordReader& r) {
    // The order counts as well as the names: an element in array form is read by position, so it
    // must stay name, size, mime.
    r.required("name", name).required("size", size).required("mime", mime);
}

void write_json(json::Writer& w, const AttachmentInfo& a) {
    w.begin_object().field("name", a.name).field("size", a.size).field("mime", a.mime).end_object();
}

std::string AttachmentInfo::list_to_json(const std::vector<AttachmentInfo>& list) { return json::to_json_text(list); }

Result<std::vector<AttachmentInfo>> AttachmentInfo::list_from_json(std::string_view text) {
    return json::read_json<std::vector<AttachmentInfo>>(text);
}

}  // namespace vrk::mail
