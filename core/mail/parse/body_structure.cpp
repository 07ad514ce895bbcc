// The selection walks the part tree once. Inside an alternative, a body part of
// one kind closes the other body for the rest of that level, so a text/plain
// alternative never lands in the HTML body and the reverse.
#include "core/mail/parse/body_structure.hpp"

#include "core/mail/parse/mime_part.hpp"

namespace vrk::mail {
namespace {

// Deeper nesting than any mailer writes is an attack on the stack; parts below
// this depth are left out.
constexpr int kMaxDepth = 64;

bool is_inline_media(const MediaType& media) {
    return media.type == "image" || media.type == "audio" || media.type == "video";
}

bool is_attachment_disposition(GMimeObject* part) {
    const char* disposition = g_mime_object_get_disposition(part);
    return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

std::vector<GMimeObject*> children(GMimeObject* multipart) {
    std::vector<GMimeObject*> parts;
    auto* mp = GMIME_MULTIPART(multipart);
    const int count = g_mime_multipart_get_count(mp);
    for (int i = 0; i < count; ++i)
        if (GMimeObject* part = g_mime_multipart_get_part(mp, i)) parts.push_back(part);
    return parts;
}

// `text_body` and `html_body` are this level's lists; either may be null when
// an enclosing alternative already decided against that kind.
void select_parts(const std::vector<GMimeObject*>& parts, const std::string& multipart_subtype, bool in_alternative,
                  std::vector<GMimeObject*>* text_body, std::vector<GMimeObject*>* html_body,
                  std::vector<GMimeObject*>& attachments, int depth) {
    const std::ptrdiff_t text_length = text_body ? static_cast<std::ptrdiff_t>(text_body->size()) : -1;
    const std::ptrdiff_t html_length = html_body ? static_cast<std::ptrdiff_t>(html_body->size()) : -1;

    for (std::size_t i = 0; i < parts.size(); ++i) {
        GMimeObject* part = parts[i];
        const MediaType media = part_media_type(part);
        const bool is_text = media.is("text", "plain");
        const bool is_html = media.is("text", "html");
        // Only the first part of a multipart/related is its body; a named text
        // part after the first is an attachment.
        const bool is_inline = !is_attachment_disposition(part) && (is_text || is_html || is_inline_media(media)) &&
                               (i == 0 || (multipart_subtype != "related" &&
                                           (is_inline_media(media) || !part_file_name(part))));

        if (GMIME_IS_MULTIPART(part)) {
            if (depth < kMaxDepth)
                select_parts(children(part), media.subtype, in_alternative || media.subtype == "alternative",
                             text_body, html_body, attachments, depth + 1);
        } else if (is_inline) {
            if (multipart_subtype == "alternative") {
                if (is_text && text_body) text_body->push_back(part);
                else if (is_html && html_body) html_body->push_back(part);
                else if (!is_text && !is_html) attachments.push_back(part);
                continue;
            }
            if (in_alternative) {
                if (is_text) html_body = nullptr;
                if (is_html) text_body = nullptr;
            }
            if (text_body) text_body->push_back(part);
            if (html_body) html_body->push_back(part);
            if ((!text_body || !html_body) && is_inline_media(media)) attachments.push_back(part);
        } else {
            attachments.push_back(part);
        }
    }

    // An alternative that offered only one kind lends it to the other body.
    if (multipart_subtype == "alternative" && text_body && html_body) {
        const auto text_now = static_cast<std::ptrdiff_t>(text_body->size());
        const auto html_now = static_cast<std::ptrdiff_t>(html_body->size());
        if (text_length == text_now && html_length != html_now)
            text_body->insert(text_body->end(), html_body->begin() + html_length, html_body->end());
        if (html_length == html_now && text_length != text_now)
            html_body->insert(html_body->end(), text_body->begin() + text_length, text_body->end());
    }
}

void collect_parts(GMimeObject* part, std::vector<GMimeObject*>& parts, int depth) {
    parts.push_back(part);
    if (GMIME_IS_MULTIPART(part) && depth < kMaxDepth)
        for (GMimeObject* child : children(part)) collect_parts(child, parts, depth + 1);
}

}  // namespace

BodyStructure body_structure(GMimeMessage* letter) {
    BodyStructure structure;
    GMimeObject* top = g_mime_message_get_mime_part(letter);
    if (!top) return structure;
    select_parts({top}, "mixed", false, &structure.text_body, &structure.html_body, structure.attachments, 0);
    return structure;
}

std::vector<GMimeObject*> letter_parts(GMimeMessage* letter) {
    std::vector<GMimeObject*> parts;
    if (GMimeObject* top = g_mime_message_get_mime_part(letter)) collect_parts(top, parts, 0);
    return parts;
}

}  // namespace vrk::mail
