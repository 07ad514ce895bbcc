// Building and reading message contents.
#include "chat/matrix/wire/message_content.hpp"

#include "core/json/writer.hpp"

namespace vrk::chat::matrix {

// Builds the contents of outgoing events and reads media sources and content URIs back.
// media_content extends message_content, while add_reply and edit_content both work on
// "m.relates_to". MediaSource::from_json_text only parses, leaving of_content to decide what
// counts as a source, so stored text and received contents follow the same rules.
json::Value message_content(std::string_view msgtype, std::string_view body) {
    return json::Value{{"msgtype", msgtype}, {"body", body}};
}

json::Value media_content(std::string_view msgtype, std::string_view body, std::string_view filename,
                          std::string_view mxc_url, const MediaInfo& info) {
    json::Value content = message_content(msgtype, body);
    if (!filename.empty()) content["filename"] = filename;
    content["url"] = mxc_url;
    json::Value fields = json::Value::object();
    if (!info.mimetype.empty()) fields["mimetype"] = info.mimetype;
    if (info.size) fields["size"] = *info.size;
    if (info.duration_ms) fields["duration"] = *info.duration_ms;
    if (info.width) fields["w"] = *info.width;
    if (info.height) fields["h"] = *info.height;
    // "info" is set even when no field is known, then as an empty object.
    content["info"] = std::move(fields);
    return content;
}

void add_reply(json::Value& content, std::string_view event_id) {
    // Indexing creates the relation when it is missing and leaves its other members in place when
    // it exists.
    content["m.relates_to"]["m.in_reply_to"] = json::Value{{"event_id", event_id}};
}

json::Value edit_content(std::string_view event_id, const json::Value& new_content) {
    json::Value content = new_content;
    // Only the outer copy gets the prefix: for a body "Hi" the outer one is "* Hi" and the one in
    // "m.new_content" stays "Hi". A missing or non-text body is left alone.
    if (auto body = new_content.find("body"); body != new_content.end() && body->is_string())
        content["body"] = "* " + body->get<std::string>();
    content.erase("m.relates_to");
    content["m.new_content"] = new_content;
    // The outer relation can name only the edit, so a reply relation in new_content survives just
    // inside "m.new_content".
    content["m.relates_to"] = json::Value{{"rel_type", "m.replace"}, {"event_id", event_id}};
    return content;
}

json::Value reaction_content(std::string_view event_id, std::string_view key) {
    return json::Value{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", event_id}, {"key", key}}}};
}

std::string MediaSource::to_json_text() const {
    json::Value value = encrypted() ? json::Value{{"file", file}} : json::Value{{"url", url}};
    return json::to_json_text(value);
}

std::optional<MediaSource> MediaSource::from_json_text(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::nullopt;
    return of_content(*parsed);
}

std::optional<MediaSource> MediaSource::of_content(const json::Value& content) {
    if (!content.is_object()) return std::nullopt;
    // An object "file" settles the matter: if it lacks a text "url" the result is none, with no
    // fallback to a plain "url" beside it.
    if (auto file = content.find("file"); file != content.end() && file->is_object()) {
        auto url = file->find("url");
        if (url == file->end() || !url->is_string()) return std::nullopt;
        return MediaSource{*url, *file};
    }
    if (auto url = content.find("url"); url != content.end() && url->is_string()) return MediaSource{*url, nullptr};
    return std::nullopt;
}

std::optional<ContentUri> ContentUri::parse(std::string_view uri) {
    constexpr std::string_view scheme = "mxc://";
    if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == uri.size()) return std::nullopt;
    ContentUri parsed{std::string(uri.substr(0, slash)), std::string(uri.substr(slash + 1))};
    // Both parts go into a request path; anything that could step out of it is refused.
    for (const char c : parsed.server + parsed.media_id) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '/' || c == '?' || c == '#' || c == '%' || c == '\\') return std::nullopt;
    }
    return parsed;
}

}  // namespace vrk::chat::matrix
