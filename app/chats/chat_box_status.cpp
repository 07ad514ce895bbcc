/*
 * Writes one status record as a flat JSON object through a single chain of writer calls. No field
 * is conditional, so a record still at its defaults carries state "off", false flags and empty
 * values.
 */
#include "app/chats/chat_box_status.hpp"

#include "core/json/writer.hpp"

namespace vrk::chats {

void write_json(json::Writer& w, const ChatBoxStatus& s) {
    w.begin_object()
        .field("accountId", s.account_id)
        .field("email", s.email)
        .field("state", s.state)
        .field("server", s.server)
        .field("userId", s.user_id)
        .field("org", s.org)
        .field("internalDomains", s.internal_domains)
        .field("note", s.note)
        .field("error", s.error)
        .field("awaitingCode", s.awaiting_code)
        .field("codeFrom", s.code_from)
        .field("codeManual", s.code_manual)
        .field("access", s.access)
        .end_object();
}

}  // namespace vrk::chats
