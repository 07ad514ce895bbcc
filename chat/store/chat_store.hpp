// ChatStore: the chat cache of one mailbox, one SQLite file with its one
// connection, shared by reference count between the mailbox's chat client,
// the chat state and the chat commands. This header declares every operation
// of the cache; each group is defined in a file of its own (opening here,
// timeline_writes, room_rows, receipts, message_extras, message_pages,
// chat_search, room_list). Where the file lies and when it is opened is the
// chat state's business.
//
// Each operation holds the connection for all of its statements, so the steps
// of two operations never interleave; they are separate statements on disk,
// not one transaction. The user's own chat id `me` has a mutex of its own,
// taken after the connection's where both are needed. Reads answer a missing
// row with none or an empty list; an SQLite failure fails the whole call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chat/client/message_row.hpp"
#include "chat/client/timeline_change.hpp"
#include "chat/store/chat_room.hpp"
#include "chat/store/chat_search_hit.hpp"
#include "core/chat/chat_message.hpp"
#include "core/store/connection.hpp"

namespace vrk::chat {

// What one timeline change did to the cache.
struct ApplyOutcome {
    struct NewMessage {
        MessageRow row;  // as it was passed in
        bool operator==(const NewMessage&) const = default;
    };
    struct Changed {
        bool operator==(const Changed&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    std::variant<Nothing, NewMessage, Changed> outcome;
    bool operator==(const ApplyOutcome&) const = default;
};

// Where older history is fetched from.
struct BackPagination {
    std::optional<std::string> token;  // none when no token is known
    bool done = false;                 // no older history is left
    bool operator==(const BackPagination&) const = default;
};

struct LastMessage {
    std::string event_id;
    std::int64_t ts = 0;
    bool operator==(const LastMessage&) const = default;
};

// What the download of a media message needs.
struct FileInfo {
    std::string file_name;
    std::string mime;
    std::string media;  // JSON media source
    bool operator==(const FileInfo&) const = default;
};

// The media source and the display data of a voice or video note, both as
// stored JSON texts.
struct MediaOf {
    std::string media;
    std::string media_meta;
    bool operator==(const MediaOf&) const = default;
};

class ChatStore {
    struct Passkey {};

  public:
    // Unix milliseconds now; the room rows' creation time comes from it.
    using Clock = std::function<std::int64_t()>;

    // Prepares an opened connection (write-ahead log, the migrations the file
    // has not seen) and takes it over; `me` starts empty. A file of a later
    // version opens as it is. On failure the connection is closed, the file
    // keeps every migration that completed, and the error is returned.
    static Result<std::shared_ptr<ChatStore>> open(store::Connection conn, Clock now_ms = {});

    ChatStore(Passkey, store::Connection conn, Clock now_ms);
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // Empties every table; the schema and `me` stay.
    Status clear_all();

    // The signed-in user's chat id; empty until the chat client sets it.
    std::string me() const;
    void set_me(std::string user_id);

    // ---- timeline writes ----------------------------------------------------
    // Events arrive in any order: an edit or deletion of a message not cached
    // yet waits in `pending` and is applied when the message comes.

    // True when the message was new. An existing row only takes a media source
    // it lacked, and a row still "undecryptable" takes the decrypted content.
    Result<bool> insert_message(const MessageRow& message);
    // The target's room when it is cached (changed or not), none when queued
    // or refused. An edit naming a `sender` other than the message's author
    // changes nothing; an empty one is the user's own edit from this device.
    Result<std::optional<std::string>> apply_edit(std::string_view target, std::string_view body,
                                                  std::int64_t ts, std::string_view sender = {});
    // The room of the removed reaction or blanked message, none when queued.
    Result<std::optional<std::string>> apply_redaction(std::string_view redacts, std::int64_t ts);
    // True when the reaction was new. Its message need not be cached.
    Result<bool> insert_reaction(std::string_view event_id, std::string_view room_id,
                                 std::string_view target, std::string_view key,
                                 std::string_view sender, std::int64_t ts);
    // The user's own reaction with `key` on `target`; none also while `me` is empty.
    Result<std::optional<std::string>> find_reaction(std::string_view target, std::string_view key);
    // Stores one change and says what it did; a failure counts as nothing, so
    // one bad event never stops the sync.
    ApplyOutcome apply_event(const TimelineChange& change);

    // ---- rooms, receipts, pagination ---------------------------------------

    // Writes the room row unless its fingerprint is unchanged; true when written.
    // The read mark, the pagination state and the creation time stay.
    Result<bool> upsert_room(const ChatRoomInfo& room);
    // The room's messages, receipts, reactions and row; queued changes stay.
    Status forget_room(std::string_view room_id);
    // Another member's receipt; it only ever moves forward in time. The time of
    // a cached message replaces the receipt's own.
    Status set_receipt(std::string_view room_id, std::string_view user_id,
                       std::string_view event_id, std::int64_t ts);
    // Raises the room's read mark; it never moves back.
    Status mark_read_until(std::string_view room_id, std::int64_t ts);
    // Raises the read mark to a cached message's time, else to `ts`.
    Status mark_read_to_event(std::string_view room_id, std::string_view event_id, std::int64_t ts);
    // Fixes where history loading starts, once: only while the room has no
    // token and is not done. No token means the whole history is here.
    Status init_back_pagination(std::string_view room_id, const std::optional<std::string>& token);
    Status set_back_pagination(std::string_view room_id, const std::optional<std::string>& token,
                               bool done);
    // No token and not done for a room without a row.
    Result<BackPagination> back_pagination(std::string_view room_id);
    // The room's newest cached message, deleted ones included.
    Result<std::optional<LastMessage>> last_message(std::string_view room_id);

    // Data features attach to a stored message. A message not cached is no error.
    // The media source is only filled when the row has none.
    Status set_message_extras(std::string_view event_id, std::string_view media,
                              std::string_view media_meta, std::string_view mail,
                              std::string_view fwd);
    Status set_media(std::string_view event_id, std::string_view media,
                     std::string_view media_meta);
    Status set_mail_ref(std::string_view event_id, std::string_view mail);
    Status set_transcript(std::string_view event_id, std::string_view transcript);

    // ---- reading -------------------------------------------------------------
    // Pages are oldest first and complete: read counts, reply previews and
    // reactions are filled in.

    // Up to `limit` messages at or before `ts`, then up to `limit` after it.
    Result<std::vector<ChatMessage>> messages_around(std::string_view room_id, std::int64_t ts,
                                                     std::int64_t limit);
    // The newest `limit` messages older than `before` (any when absent).
    Result<std::vector<ChatMessage>> messages_before(std::string_view room_id,
                                                     std::optional<std::int64_t> before,
                                                     std::int64_t limit);
    Result<std::optional<ChatMessage>> message(std::string_view event_id);
    Result<std::optional<FileInfo>> file_info(std::string_view event_id);
    // Two empty texts for a message not cached.
    Result<MediaOf> media_of(std::string_view event_id);

    // ---- search and room list -------------------------------------------------

    // Messages holding every word of `query` as a word prefix, in one room or in
    // all, newest first, deleted ones never. A query without letters or digits
    // answers nothing without reading the cache.
    Result<std::vector<ChatSearchHit>> search(std::optional<std::string_view> room_id,
                                              std::string_view query, std::int64_t limit);
    // The rooms meeting `filter`, a fixed SQL condition of the program over the
    // alias "r" ("1 = 1", "r.room_id = ?1") whose values come in `params`:
    // invitations first, then the latest activity first.
    Result<std::vector<ChatRoom>> rooms(std::string_view filter, store::Params params);
    Result<std::optional<ChatRoom>> room(std::string_view room_id);

    // ---- the names the chat client's sync, sending and room refresh use ----
    Result<bool> save_room(const ChatRoomInfo& room) { return upsert_room(room); }
    Status mark_read_at_event(std::string_view room_id, std::string_view event_id,
                              std::int64_t ts) {
        return mark_read_to_event(room_id, event_id, ts);
    }
    Status seed_back_pagination(std::string_view room_id, const std::optional<std::string>& token) {
        return init_back_pagination(room_id, token);
    }
    Result<std::optional<FileInfo>> file_of(std::string_view event_id) {
        return file_info(event_id);
    }
    Result<std::vector<ChatRoom>> rooms_where(std::string_view filter, store::Params params) {
        return rooms(filter, params);
    }

  private:
    std::unique_lock<std::mutex> hold_conn() const { return std::unique_lock(conn_mu_); }
    // Runs one statement for its effect under its own hold of the connection.
    Status run(std::string_view sql, std::initializer_list<store::SqlParam> params);
    // Fills `reply` and `reactions` of messages just read, under the same hold.
    Status attach_reply_and_reactions(std::vector<ChatMessage>& messages);
    // The messages of one condition over the alias "m", mapped but not completed.
    Result<std::vector<ChatMessage>> read_messages(std::string_view condition,
                                                   std::initializer_list<store::SqlParam> params);

    mutable std::mutex conn_mu_;
    store::Connection conn_;
    mutable std::mutex me_mu_;
    std::string me_;
    Clock now_ms_;
};

// The time of a cached message, none when it is not cached. The caller holds
// the connection.
Result<std::optional<std::int64_t>> message_ts(store::Connection& conn, std::string_view event_id);

}  // namespace vrk::chat
