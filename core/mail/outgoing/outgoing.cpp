/*
 * Converts outgoing letters, their attachments and invitation files between JSON and C++ records.
 * Each record's `read` names the keys it takes, and for letters and attachments `write_json` names
 * the same keys, so a serialized letter can be read back. A key changed on one side must be
 * changed on the other. Attachment data stays base64 text throughout and is decoded only on
 * request.
 */
#include "core/mail/outgoing/outgoing.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/text/base64.hpp"

namespace vrk::mail {

// ---- attachment --------------------------------------------------------------

void OutAttachment::read(json::RecordReader& r) {
    r.required("name", name).required("mime", mime).required("data", data);
}

void write_json(json::Writer& w, const OutAttachment& attachment) {
    w.begin_object()
        .field("name", attachment.name)
        .field("mime", attachment.mime)
        .field("data", attachment.data)
        .end_object();
}

std::string OutAttachment::serialize() const { return json::to_json_text(*this); }

// Reading a record does not check the base64, so damaged data first shows up here, as a parse
// error that carries the attachment's name and the decoder's reason.
Result<std::vector<std::uint8_t>> OutAttachment::content() const {
    std::string why;
    auto bytes = text::base64_decode(data, &why);
    if (!bytes) return CoreError::parse("вложение «" + name + "»: " + why);
    // Moved explicitly because `*bytes` is not a plain local variable and would otherwise be
    // copied, which is costly for a large attachment.
    return std::move(*bytes);
}

// ---- letter ------------------------------------------------------------------

void Outgoing::read(json::RecordReader& r) {
    // A letter needs only "to", "subject" and "body"; text lacking the other keys is still
    // accepted. Making one of those required would turn away letters stored without it.
    r.required("to", to)
        .defaulted("cc", cc)
        .required("subject", subject)
        .required("body", body)
        .defaulted("html", html)
        .defaulted("inReplyTo", in_reply_to)
        .defaulted("references", references)
        .defaulted("attachments", attachments)
        .defaulted("forwardOf", forward_of)
        .defaulted("calendar", calendar)
        .defaulted("fromAddr", from_addr);
}

void write_json(json::Writer& w, const Outgoing& letter) {
    w.begin_object()
        .field("to", letter.to)
        .field("cc", letter.cc)
        .field("subject", letter.subject)
        .field("body", letter.body)
        .field("html", letter.html)
        .field("inReplyTo", letter.in_reply_to)
        .field("references", letter.references)
        .field("attachments", letter.attachments)
        .field("forwardOf", letter.forward_of)
        .field("calendar", letter.calendar)
        .field("fromAddr", letter.from_addr)
        .end_object();
}

std::string Outgoing::serialize() const { return json::to_json_text(*this); }

Result<Outgoing> Outgoing::deserialize(std::string_view text) { return json::read_record<Outgoing>(text); }

// Takes JSON that is already parsed, while `deserialize` starts from text; both fill the letter by
// the same `read`, so their rules cannot drift apart.
Result<Outgoing> Outgoing::from_arg(const json::Value& arg) { return json::read_record<Outgoing>(arg); }

// ---- invitation file ---------------------------------------------------------

void NewInviteFile::read(json::RecordReader& r) {
    r.required("name", name).required("mime", mime).required("data", data);
}

Result<std::optional<std::vector<NewInviteFile>>> NewInviteFile::list_from_arg(const json::Value& arg) {
    // The optional around the vector keeps "no list given" distinct from an empty list.
    return json::read_json<std::optional<std::vector<NewInviteFile>>>(arg);
}

}  // namespace vrk::mail
