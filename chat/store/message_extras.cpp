// Data that features attach to a message after it was stored: the media
// source and note data of an upload, the mail card, the forward's origin and
// the transcript recognised on this device. A message not cached is no error.
#include "chat/store/chat_store.hpp"

namespace vrk::chat {

Status ChatStore::set_message_extras(std::string_view event_id, std::string_view media,
                                     std::string_view media_meta, std::string_view mail,
                                     std::string_view fwd) {
    // A forwarded copy keeps a media source the sync already brought.
    return run(
        "UPDATE messages SET media = CASE WHEN media = '' THEN ?2 ELSE media END, "
        "media_meta = ?3, mail = ?4, fwd = ?5 WHERE event_id = ?1",
        {event_id, media, media_meta, mail, fwd});
}

Status ChatStore::set_media(std::string_view event_id, std::string_view media,
                            std::string_view media_meta) {
    return run("UPDATE messages SET media = ?2, media_meta = ?3 WHERE event_id = ?1",
               {event_id, media, media_meta});
}

Status ChatStore::set_mail_ref(std::string_view event_id, std::string_view mail) {
    return run("UPDATE messages SET mail = ?2 WHERE event_id = ?1", {event_id, mail});
}

Status ChatStore::set_transcript(std::string_view event_id, std::string_view transcript) {
    return run("UPDATE messages SET transcript = ?2 WHERE event_id = ?1", {event_id, transcript});
}

}  // namespace vrk::chat
