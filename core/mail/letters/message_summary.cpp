/*
 * Builds a letter line from a store row and writes it as JSON. from_row reads the columns by
 * position and derives the tags from two flags; write_summary_members then puts out the members,
 * for a list line and an opened letter alike.
 */
#include "core/mail/letters/message_summary.hpp"

#include "core/json/writer.hpp"
#include "core/store/connection.hpp"

namespace vrk::mail {
namespace {

// Neutral falls under default, so a tone added to the enum is written as "neutral" until it gets
// its own case.
const char* tone_text(Tone tone) {
    switch (tone) {
        case Tone::Accent: return "accent";
        case Tone::Warn: return "warn";
        default: return "neutral";
    }
}

}  // namespace

MessageSummary MessageSummary::from_row(const store::Row& row, int thread_columns) {
    MessageSummary s;
    const bool open_alert = row.flag(9);
    s.has_attachments = row.flag(8);
    // The order of the pushes is the order of the tags in the JSON: the alert mark comes before
    // the attachment mark.
    if (open_alert) s.tags.push_back({"Реквизиты изменились", Tone::Warn});
    if (s.has_attachments) s.tags.push_back({"Вложение", Tone::Neutral});
    s.id = row.integer(0);
    s.account_id = row.text(1);
    s.from_name = row.text(2);
    s.from_addr = row.text(3);
    s.subject = row.text(4);
    s.snippet = row.text(5);
    s.date = row.integer(6);
    s.seen = row.flag(7);
    // The count, unread and key columns must be adjacent: from 17 they are read at 17, 18 and 19,
    // from 10 at 10, 11 and 12.
    s.thread_count = row.integer(thread_columns);
    s.thread_unread = row.integer(thread_columns + 1);
    s.thread_key = row.text(thread_columns + 2);
    return s;
}

void write_json(json::Writer& w, const Tag& tag) {
    w.begin_object().field("label", tag.label).field("tone", tone_text(tag.tone)).end_object();
}

// The caller opens and closes the object; a member added here appears in both JSON forms.
void write_summary_members(json::Writer& w, const MessageSummary& s) {
    w.field("id", s.id)
        .field("accountId", s.account_id)
        .field("fromName", s.from_name)
        .field("fromAddr", s.from_addr)
        .field("subject", s.subject)
        .field("snippet", s.snippet)
        .field("date", s.date)
        .field("seen", s.seen)
        .field("hasAttachments", s.has_attachments)
        .field("tags", s.tags)
        .field("threadCount", s.thread_count)
        .field("threadUnread", s.thread_unread)
        .field("threadKey", s.thread_key);
}

void write_json(json::Writer& w, const MessageSummary& s) {
    w.begin_object();
    write_summary_members(w, s);
    w.end_object();
}

void serialize_message_summaries(json::Writer& w, const std::vector<MessageSummary>& list) { w.value(list); }

}  // namespace vrk::mail
