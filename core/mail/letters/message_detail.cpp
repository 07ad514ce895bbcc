/*
 * Writes an opened letter as JSON, the summary's members first and the detail's own after them.
 */
#include "core/mail/letters/message_detail.hpp"

#include "core/json/writer.hpp"

namespace vrk::mail {

void write_json(json::Writer& w, const MessageDetail& d) {
    w.begin_object();
    // Adds members without braces, so it must stay between begin_object and end_object.
    write_summary_members(w, d.summary);
    w.field("messageId", d.message_id)
        .field("references", d.references)
        .field("to", d.to)
        .field("cc", d.cc)
        .field("bodyText", d.body_text)
        .field("bodyHtml", d.body_html)
        .field("fullLoaded", d.full_loaded)
        .field("attachments", d.attachments)
        .field("alerts", d.alerts)
        .end_object();
}

}  // namespace vrk::mail
