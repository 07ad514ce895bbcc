// MessageDetail: an opened letter as the reading pane receives it — the letter
// line's thirteen members, then recipients, bodies, attachments and alerts, all in
// one flat JSON object. Loading it from the store is message_detail_read.hpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/mail/letters/attachment_info.hpp"
#include "core/mail/analysis/mail_alert.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

struct MessageDetail {
    MessageSummary summary;
    std::optional<std::string> message_id;  // the Message-ID header as stored
    std::vector<std::string> references;    // Message-IDs of the References header, in order
    std::string to;
    std::string cc;
    std::string body_text;
    std::optional<std::string> body_html;
    bool full_loaded = false;  // the complete body has been fetched from the server
    std::vector<AttachmentInfo> attachments;
    std::vector<MailAlert> alerts;  // by ascending alert id

    bool operator==(const MessageDetail&) const = default;
};

void write_json(json::Writer& w, const MessageDetail& d);

}  // namespace vrk::mail
