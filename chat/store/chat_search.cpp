// The full-text search of the chat cache: every typed word must begin a word
// of the message's text, file name, sender name or transcript.
#include "chat/store/chat_search_hit.hpp"
#include "chat/store/chat_store.hpp"
#include "core/json/writer.hpp"
#include "core/text/words.hpp"

namespace vrk::chat {

void write_json(json::Writer& w, const ChatSearchHit& hit) {
    w.begin_object()
        .field("roomId", hit.room_id)
        .field("eventId", hit.event_id)
        .field("ts", hit.ts)
        .field("sender", hit.sender)
        .field("senderName", hit.sender_name)
        .field("text", hit.snippet)
        .end_object();
}

std::vector<std::string> chat_search_terms(std::string_view text) {
    return text::fts_prefix_terms(text).collect();
}

Result<std::vector<ChatSearchHit>> ChatStore::search(std::optional<std::string_view> room_id,
                                                     std::string_view query, std::int64_t limit) {
    const std::vector<std::string> terms = chat_search_terms(query);
    if (terms.empty()) return std::vector<ChatSearchHit>();
    std::string match;
    // Terms are joined without a leading AND: two terms A and B give "A AND B". The words may lie
    // in different columns, one in the body and another in the sender's name. Being quoted, a
    // typed OR is a word to find, not an operator.
    for (const std::string& term : terms) {
        if (!match.empty()) match += " AND ";
        match += term;
    }
    auto held = hold_conn();
    // The list binds by position: match is ?1, limit ?2 and room_id ?3, where NULL means all
    // rooms. The index holds no deleted flag, so the join to messages filters on it. Column -1
    // lets FTS5 choose which column the snippet comes from.
    return conn_.query_rows(
        "SELECT m.room_id, m.event_id, m.ts, m.sender, m.sender_name, snippet(msg_fts, -1, '', '', "
        "'…', 14) "
        "FROM msg_fts JOIN messages m ON m.rowid = msg_fts.rowid "
        "WHERE msg_fts MATCH ?1 AND m.deleted = 0 AND (?3 IS NULL OR m.room_id = ?3) "
        "ORDER BY m.ts DESC LIMIT ?2",
        {match, limit, room_id}, [](const store::Row& r) {
            return ChatSearchHit{r.text(0), r.text(1), r.integer(2),
                                 r.text(3), r.text(4), r.text(5)};
        });
}

}  // namespace vrk::chat
