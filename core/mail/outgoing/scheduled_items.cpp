/*
 * Turns a stored letter into a row of the queue view: the state is copied from its columns, the
 * recipient, subject and snippet come from parsing its payload, and write_json puts the row out.
 */
#include "core/mail/outgoing/scheduled_items.hpp"

#include "core/json/writer.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

void write_json(json::Writer& w, const ScheduledItem& item) {
    w.begin_object()
        .field("id", item.id)
        .field("accountId", item.account_id)
        .field("sendAt", item.send_at)
        .field("status", item.status)
        .field("error", item.error)
        .field("to", item.to)
        .field("subject", item.subject)
        .field("snippet", item.snippet)
        .end_object();
}

ScheduledItem scheduled_item(const ScheduledLetter& letter) {
    ScheduledItem item{
        letter.id, letter.account_id, letter.send_at, letter.status, letter.error, {}, {}, {}};
    if (auto out = Outgoing::deserialize(letter.payload)) {
        item.to = std::move(out->to);
        item.subject = std::move(out->subject);
        // Cut by code points, so a multi-byte letter is not split, and copied because out ends
        // with this block.
        item.snippet = std::string(text::prefix_chars(out->body, kScheduledSnippetChars));
    }
    return item;
}

}  // namespace vrk::mail
