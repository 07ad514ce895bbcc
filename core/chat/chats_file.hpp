// ChatsFile: the chat list's lasting part, the file "chats.json" in the data
// folder: the organisation server's address, the mailboxes whose chats are not
// connected automatically, and the user's choices over chats (notifications,
// muted, pinned and favourite chats, transcription). Reading and writing the
// file's form; when it is read and saved is the chat state's business.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}

namespace vrk::chat {

// Why a mailbox's chats are not connected by the pass that connects them all.
struct Skip {
    static constexpr std::string_view kDecodingName = "Skip";

    std::int64_t at = 0;  // Unix milliseconds
    std::string reason;   // shown to the user; empty for a skip the user chose
    bool manual = false;  // the user switched the mailbox's chats off

    void read(json::RecordReader& r);
    bool operator==(const Skip&) const = default;
};

// Room keys are the mailbox id, "|" and the chat server's room id.
struct ChatsFile {
    static constexpr std::string_view kDecodingName = "ChatsFile";

    std::string default_service;           // the server's base address, no trailing "/"
    std::map<std::string, Skip> skipped;   // by mailbox id
    bool notify = true;
    std::set<std::string> muted;
    bool transcribe = false;
    std::vector<std::string> pinned;       // in display order
    std::set<std::string> favorite;

    void read(json::RecordReader& r);
    bool operator==(const ChatsFile&) const = default;
};

// The key of one room of one mailbox in the muted, pinned and favourite lists.
std::string room_key(std::string_view account_id, std::string_view room_id);

// The file's text: an object of every key (or the same values as an array in
// that order), any of them missing, unknown keys ignored. Anything else - not
// JSON, a wrong type, a key twice, a Skip without "at" or "reason" - is an error.
Result<ChatsFile> read_chats_file(std::string_view text);

// Indented by two spaces, keys in the order of the fields.
std::string chats_file_text(const ChatsFile& file);

// The same keys, order and forms as the file, compact: how the front end reads the list.
void write_json(json::Writer& w, const Skip& skip);
void write_json(json::Writer& w, const ChatsFile& file);

}  // namespace vrk::chat
