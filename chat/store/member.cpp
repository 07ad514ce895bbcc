/*
 * Converts room members to JSON text and back; write_json and Member::read must keep the same
 * keys, or stored lists no longer read.
 */
#include "chat/store/member.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {

void Member::read(json::RecordReader& r) {
    r.required("id", id).required("name", name).optional("email", email).required("joined", joined);
    r.defaulted("external", external);
}

void write_json(json::Writer& w, const Member& m) {
    w.begin_object()
        .field("id", m.id)
        .field("name", m.name)
        .field("email", m.email)
        .field("joined", m.joined)
        .field("external", m.external)
        .end_object();
}

std::string members_json(const std::vector<Member>& members) {
    return json::to_json_text(members);
}

std::optional<std::vector<Member>> read_members(std::string_view text) {
    auto members = json::read_json<std::vector<Member>>(text);
    // Unreadable text gives none, which a caller can tell apart from the empty list that "[]"
    // gives.
    if (!members) return std::nullopt;
    return std::move(members).value();
}

}  // namespace vrk::chat
