/*
 * Carries the chat settings between memory and three JSON forms: read from the file's text,
 * written back as indented text, and written compactly through the shared writer. The three paths
 * name the same keys separately, so a new field has to be added to each of them. The order of the
 * calls in the reading path matters as well, because the values may also come as an array without
 * keys.
 */
#include "core/chat/chats_file.hpp"

#include <nlohmann/json.hpp>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {
namespace {

// Set members are read as arrays; a key listed twice is kept once.
void read_set(json::RecordReader& r, std::string_view key, std::set<std::string>& out) {
    // The array starts as the set's present members, so whatever the reader leaves untouched comes
    // back unchanged.
    std::vector<std::string> items(out.begin(), out.end());
    r.defaulted(key, items);
    out = std::set<std::string>(items.begin(), items.end());
}

}  // namespace

void Skip::read(json::RecordReader& r) {
    r.required("at", at).required("reason", reason).defaulted("manual", manual);
}

void ChatsFile::read(json::RecordReader& r) {
    r.defaulted("defaultService", default_service).defaulted("skipped", skipped).defaulted("notify", notify);
    read_set(r, "muted", muted);
    r.defaulted("transcribe", transcribe).defaulted("pinned", pinned);
    read_set(r, "favorite", favorite);
}

Result<ChatsFile> read_chats_file(std::string_view text) {
    return json::read_record<ChatsFile>(text);
}

std::string chats_file_text(const ChatsFile& file) {
    // The shared writer is compact only; this file is meant to be read by people.
    nlohmann::ordered_json skipped = nlohmann::ordered_json::object();
    // The map is walked in mailbox id order and the ordered object keeps insertion order, so equal
    // settings give equal text.
    for (const auto& [mailbox, skip] : file.skipped)
        skipped[mailbox] = nlohmann::ordered_json{{"at", skip.at}, {"reason", skip.reason}, {"manual", skip.manual}};
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["defaultService"] = file.default_service;
    out["skipped"] = std::move(skipped);
    out["notify"] = file.notify;
    out["muted"] = file.muted;
    out["transcribe"] = file.transcribe;
    out["pinned"] = file.pinned;
    out["favorite"] = file.favorite;
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_json(json::Writer& w, const Skip& skip) {
    w.begin_object().field("at", skip.at).field("reason", skip.reason).field("manual", skip.manual).end_object();
}

void write_json(json::Writer& w, const ChatsFile& file) {
    const auto list = [](const std::set<std::string>& items) { return std::vector<std::string>(items.begin(), items.end()); };
    w.begin_object()
        .field("defaultService", file.default_service)
        .field("skipped", file.skipped)
        .field("notify", file.notify)
        .field("muted", list(file.muted))
        .field("transcribe", file.transcribe)
        .field("pinned", file.pinned)
        .field("favorite", list(file.favorite))
        .end_object();
}

// Joins the two ids without escaping: "m1" and "!r:host" give "m1|!r:host".
std::string room_key(std::string_view account_id, std::string_view room_id) {
    std::string key(account_id);
    key += '|';
    key += room_id;
    return key;
}

}  // namespace vrk::chat
