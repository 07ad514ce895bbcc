// The answer of "/sync" as the chat client reads it: the next batch token,
// the global account data, and the joined, invited and left rooms by id (in
// ascending id order) with their timelines, state, ephemeral events, account
// data and summaries. Presence, to-device events and knocks are not read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chat/matrix/matrix_error.hpp"
#include "chat/matrix/wire/room_event.hpp"

namespace vrk::chat::matrix {

struct Timeline {
    std::vector<RoomEvent> events;
    bool limited = false;  // older events were left out; prev_batch reaches them
    std::optional<std::string> prev_batch;
};

struct RoomSummary {
    std::optional<std::vector<std::string>> heroes;
    std::optional<std::int64_t> joined_members;
    std::optional<std::int64_t> invited_members;
};

struct JoinedRoomUpdate {
    Timeline timeline;
    std::vector<RoomEvent> state;
    std::vector<json::Value> ephemeral;  // raw {"type", "content"} objects, in order
    std::vector<json::Value> account_data;
    RoomSummary summary;
};

struct InvitedRoomUpdate {
    std::vector<RoomEvent> invite_state;  // stripped state: no event ids
};

struct LeftRoomUpdate {
    Timeline timeline;
    std::vector<RoomEvent> state;
};

struct SyncResponse {
    std::string next_batch;
    std::vector<json::Value> account_data;  // raw {"type", "content"} objects
    std::map<std::string, JoinedRoomUpdate> joined;
    std::map<std::string, InvitedRoomUpdate> invited;
    std::map<std::string, LeftRoomUpdate> left;

    // Fails as a bad answer without a text "next_batch"; everything else is
    // read as far as it can be.
    static MxResult<SyncResponse> from_json(const json::Value& value);
};

// The "summary" member of a room's entry in a sync answer.
RoomSummary summary_of(const json::Value& room);

// Typing: the user ids of an "m.typing" event's content; empty for others.
std::vector<std::string> typing_user_ids(const json::Value& ephemeral);

struct Receipt {
    std::string event_id;
    std::string type;  // "m.read", "m.read.private", ...
    std::string user_id;
    std::optional<std::int64_t> ts;
};

// The receipts of an "m.receipt" event, in the content's order; empty for others.
std::vector<Receipt> receipts_of(const json::Value& ephemeral);

}  // namespace vrk::chat::matrix
