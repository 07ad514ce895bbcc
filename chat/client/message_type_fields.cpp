// Message types into cache columns; see message_type_fields.hpp.
#include "chat/client/message_type_fields.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "chat/client/event_json.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTextTypes{{
    {"m.text", "text"},
    {"m.notice", "notice"},
    {"m.emote", "emote"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMediaTypes{{
    {"m.file", "file"},
    {"m.image", "image"},
    {"m.video", "video"},
    {"m.audio", "audio"},
}};

std::string_view kind_of(const auto& table, std::string_view msgtype) {
    for (const auto& [type, kind] : table)
        if (type == msgtype) return kind;
    return {};
}

// {"file": ...} for a file of an encrypted room, {"url": ...} for a plain one;
// empty when the content names neither, so the row is kept without a download.
std::string media_source_text(const json::Value& content) {
    if (const json::Value* file = json_member(content, "file"); file && file->is_object())
        return json::to_json_text(json::Value{{"file", *file}});
    if (const std::string* url = json_string_member(&content, "url"))
        return json::to_json_text(json::Value{{"url", *url}});
    return {};
}

}  // namespace

std::optional<std::string> content_body_text(const json::Value& content) {
    if (const std::string* body = json_string_member(&content, "body")) return *body;
    return std::nullopt;
}

bool message_type_fields(const json::Value& content, MessageRow& row) {
    const std::string* msgtype = json_string_member(&content, "msgtype");
    const std::string* body = json_string_member(&content, "body");
    if (!msgtype || !body) return false;

    if (const std::string_view kind = kind_of(kTextTypes, *msgtype); !kind.empty()) {
        row.kind = kind;
        row.body = *body;
        return true;
    }
    const std::string_view kind = kind_of(kMediaTypes, *msgtype);
    if (kind.empty()) return false;

    row.kind = kind;
    // Senders put the file name into "body" unless they send a caption, which
    // then goes into "body" beside a separate "filename".
    if (const std::string* filename = json_string_member(&content, "filename")) {
        row.file_name = *filename;
        row.body = *body == *filename ? std::string() : *body;
    } else {
        row.file_name = *body;
        row.body.clear();
    }
    const json::Value* info = json_member(content, "info");
    const std::string* mime = json_string_member(info, "mimetype");
    row.mime = mime ? *mime : std::string();
    row.size = json_count_member(info, "size").value_or(0);
    row.media = media_source_text(content);
    return true;
}

}  // namespace vrk::chat
