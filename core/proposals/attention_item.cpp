/*
 * Writes one risk-map item as a flat JSON object, the scan's findings first and the register's
 * remembered state after them. The header merely declares json::Writer, so its definition is
 * included here. A field added to AttentionItem reaches the JSON only when it is also listed here.
 */
#include "core/proposals/attention_item.hpp"

#include "core/json/writer.hpp"

namespace vrk::proposals {

void write_json(json::Writer& w, const AttentionItem& item) {
    w.begin_object()
        .field("key", item.key)
        .field("kind", item.kind)
        .field("level", item.level)
        .field("who", item.who)
        .field("email", item.email)
        .field("title", item.title)
        .field("quote", item.quote)
        .field("at", item.at)
        .field("source", item.source)
        .field("sourceTitle", item.source_title)
        .field("messageId", item.message_id)
        .field("taskId", item.task_id)
        .field("proposalId", item.proposal_id)
        .field("chatId", item.chat_id)
        .field("status", item.status)
        .field("firstSeen", item.first_seen)
        .field("until", item.until)
        .field("how", item.how)
        .end_object();
}

}  // namespace vrk::proposals
