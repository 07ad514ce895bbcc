/*
 * Builds the body of an outgoing letter as a plain and an HTML alternative, turning pictures
 * embedded in the HTML as data URIs into parts of their own. The HTML is rewritten first, and each
 * picture's id put there as a "cid:" link is later set on its part, so the two must stay equal.
 * Texts and pictures become GMime objects held by owning pointers, and a finished object leaves
 * its function by handing over that one reference.
 */
#include "core/mail/smtp/html_body.hpp"

#include <map>

#include "core/mail/parse/white_space_words.hpp"
#include "core/text/base64.hpp"
#include "core/text/pattern.hpp"
#include "core/text/random_token.hpp"

namespace vrk::mail {
namespace {

// Opens a div, body and html element that the tail closes, so the two must be changed together.
constexpr std::string_view kDocumentHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><div style=\"font-family:-apple-system,"
    "'Segoe UI',Arial,sans-serif;font-size:15px;line-height:1.55;color:#1d1d24\">";
constexpr std::string_view kDocumentTail = "</div></body></html>";

// Compiled on first use and then shared. Group 1 is the picture type and group 2 the payload,
// which may contain white space because long base64 is often wrapped. Other types, such as SVG, do
// not match and stay in the HTML.
const text::Pattern& data_uri() {
    static const text::Pattern pattern(R"(data:(image/(?:png|jpeg|jpg|gif|webp));base64,([A-Za-z0-9+/=\s]+))");
    return pattern;
}

std::string without_white_space(std::string_view text) {
    std::string joined;
    for (std::string_view piece : split_at_white_space(text)) joined += piece;
    return joined;
}

// Text travels with CR LF line ends (its canonical form), also inside base64.
std::string with_crlf(std::string_view text) {
    std::string out;
    // Leaves room for one added byte in 32: 3200 bytes reserve 3300. Text with shorter lines
    // merely makes the string grow.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // Skips the LF of an existing CR LF, which would otherwise come out as two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

GObjectPtr<GMimeObject> image_part(const InlineImage& image) {
    // Relies on a "/" in the type, which the data URI pattern guarantees: "image/png" splits into
    // "image" and "png".
    const std::size_t slash = image.mime_type.find('/');
    auto part = take_object(g_mime_part_new_with_type(image.mime_type.substr(0, slash).c_str(),
                                                      image.mime_type.substr(slash + 1).c_str()));
    auto stream = take_object(g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(image.data.data()),
                                                                 image.data.size()));
    // DEFAULT says that the stream holds raw bytes; the base64 set below is applied when the part
    // is written out.
    auto content = take_object(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_INLINE);
    g_mime_object_set_content_id(GMIME_OBJECT(part.get()), image.content_id.c_str());
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

}  // namespace

// Copies the text before each match, then a link or the untouched URI, and moves on. Match offsets
// count from `rest`: with `from` at 100 and a match at 10 to 50, ten characters are copied and
// `from` becomes 150.
InlinedHtml inline_data_images(std::string_view html) {
    InlinedHtml out;
    std::map<std::string, std::string> id_of_payload;
    std::size_t from = 0;
    while (from < html.size()) {
        const std::string_view rest = html.substr(from);
        const auto match = data_uri().first_match(rest);
        if (!match) break;
        out.html.append(rest.substr(0, match->start()));
        const std::string_view whole = rest.substr(match->start(), match->end() - match->start());
        std::string payload = without_white_space(*match->group(rest, 2));
        from += match->end();

        // A picture used twice, even if wrapped differently, becomes one part with two links,
        // because the key is the payload without white space.
        if (const auto known = id_of_payload.find(payload); known != id_of_payload.end()) {
            out.html += "cid:" + known->second;
            continue;
        }
        auto bytes = text::base64_decode(payload);
        // A payload that does not decode, is empty or exceeds the limit stays in the HTML as it
        // was. `from` has already passed it, so the loop still advances.
        if (!bytes || bytes->empty() || bytes->size() > kMaxInlineImage) {
            out.html.append(whole);
            continue;
        }
        std::string type(*match->group(rest, 1));
        if (type == "image/jpg") type = "image/jpeg";
        // The number is unique within the letter, and the random part keeps ids of different
        // letters apart.
        InlineImage image{"img" + std::to_string(out.images.size() + 1) + "." + text::random_uuid(false) + "@vorna", type,
                          std::move(*bytes)};
        out.html += "cid:" + image.content_id;
        // The id is copied into the map before the next line moves the image away.
        id_of_payload.emplace(std::move(payload), image.content_id);
        out.images.push_back(std::move(image));
    }
    out.html.append(html.substr(std::min(from, html.size())));
    return out;
}

GObjectPtr<GMimeObject> text_part(const char* content_type, std::string_view text) {
    ensure_gmime();
    auto part = take_object(g_mime_text_part_new());
    auto type = take_object(g_mime_content_type_parse(nullptr, content_type));
    g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
    const std::string canonical = with_crlf(text);
    auto stream = take_object(g_mime_stream_mem_new_with_buffer(canonical.data(), canonical.size()));
    auto content = take_object(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    // The content must be set before the encoding is chosen, because the choice is made by
    // examining it.
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    // Quoted-printable or base64, whichever suits the text: not every server takes 8-bit mail.
    g_mime_part_set_content_encoding(GMIME_PART(part.get()),
                                     g_mime_part_get_best_content_encoding(GMIME_PART(part.get()),
                                                                           GMIME_ENCODING_CONSTRAINT_7BIT));
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

GObjectPtr<GMimeObject> build_html_related(std::string_view plain, std::string_view html) {
    ensure_gmime();
    InlinedHtml inlined = inline_data_images(html);
    std::string document;
    document.reserve(kDocumentHead.size() + inlined.html.size() + kDocumentTail.size());
    document.append(kDocumentHead).append(inlined.html).append(kDocumentTail);

    // In multipart/alternative the last part is the preferred one, so plain text goes first and
    // HTML after it.
    auto alternative = take_object(g_mime_multipart_new_with_subtype("alternative"));
    auto plain_part = text_part("text/plain; charset=utf-8", plain);
    g_mime_multipart_add(alternative.get(), plain_part.get());
    auto html_part = text_part("text/html; charset=utf-8", document);
    // Without pictures the HTML goes in directly. Otherwise it is the first part of a "related"
    // group, which makes it the root that the pictures belong to.
    if (inlined.images.empty()) {
        g_mime_multipart_add(alternative.get(), html_part.get());
    } else {
        auto related = take_object(g_mime_multipart_new_with_subtype("related"));
        g_mime_multipart_add(related.get(), html_part.get());
        // The multipart takes its own reference, so the temporary pointer may drop its own at the
        // end of the statement.
        for (const auto& image : inlined.images) g_mime_multipart_add(related.get(), image_part(image).get());
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(related.get()));
    }
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(alternative.release()));
}

}  // namespace vrk::mail
