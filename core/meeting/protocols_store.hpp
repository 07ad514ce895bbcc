// Meeting protocols in the store: one row per call, its content a JSON text that
// the front end writes and reads and the store keeps unchanged. Reading, saving,
// deleting into the trash and searching by words; turning a protocol into text or
// tasks is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::meeting {

// The protocol's content, or nothing when there is no such protocol.
Result<std::optional<std::string>> protocol_data(store::Store& store, std::int64_t id);

// A protocol as the front end saves it.
struct ProtocolSave {
    std::string account_id;
    std::string room_id;
    std::string call_id;  // one protocol per call
    std::string title;
    std::int64_t started_at = 0;
    std::string status;  // "draft", "sent" …
    std::string data;
};

// Stores the call's protocol and answers its id. A second save of the call
// replaces title, content and updated_at, keeps account, room, start and
// created_at, and never takes a protocol back from "sent".
Result<std::int64_t> save_protocol(store::Store& store, const ProtocolSave& protocol, std::int64_t now);

// Files the protocol in the trash (detail: its date, then " · разослан" or
// " · черновик") and deletes it, both in one transaction: either the protocol is
// in the trash and gone, or nothing changed. An unknown id succeeds without effect.
Status delete_protocol_to_trash(store::Store& store, std::int64_t id, std::int64_t now);

struct ProtocolHit {
    std::int64_t id = 0;
    std::string snippet;  // up to 160 characters around the first query word
    bool operator==(const ProtocolHit&) const = default;
};

// The protocols whose title or words (under "protocol", "lines" and "agenda",
// identifiers and status words left out) hold every word of the query, ignoring
// case and ё/е; newest meeting first. A query without words finds nothing.
Result<std::vector<ProtocolHit>> search_protocols(store::Store& store, std::string_view query);

}  // namespace vrk::meeting
