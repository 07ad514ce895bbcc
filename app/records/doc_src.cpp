#include "app/records/doc_src.hpp"

namespace vrk::records {

// Every field may be missing, also from the end of the array form.
void DocSrc::read(json::RecordReader& r) {
    r.defaulted("messageId", message_id)
        .defaulted("index", index)
        .defaulted("name", name)
        .defaulted("data", data)
        .defaulted("chatAccount", chat_account)
        .defaulted("chatRoom", chat_room)
        .defaulted("eventId", event_id)
        .defaulted("tgChat", tg_chat)
        .defaulted("tgId", tg_id);
}

}  // namespace vrk::records
