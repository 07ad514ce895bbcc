// The HTML form of an outgoing letter: pictures the editor embedded as data:
// URIs leave as inline parts referred to by content id, and the HTML is
// wrapped into a complete document with the letter's typography. Part of the
// MIME builder; the rest of the message is mime_message.cpp's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/gmime_objects.hpp"

namespace vrk::mail {

struct InlineImage {
    std::string content_id;  // "img<N>.<32 hex>@vorna"
    std::string mime_type;   // image/png, image/jpeg, image/gif or image/webp
    std::vector<std::uint8_t> data;
};

// Pictures larger than this stay in the HTML as they are.
inline constexpr std::size_t kMaxInlineImage = 5'242'880;

struct InlinedHtml {
    std::string html;  // with "cid:<id>" in place of each taken data: URI
    std::vector<InlineImage> images;
};

// Takes the base64 data: pictures out of the HTML; equal pictures travel once.
// A picture that does not decode, is empty or too large stays as it was.
InlinedHtml inline_data_images(std::string_view html);

// multipart/alternative: the plain text, then the HTML document (inside a
// multipart/related with its pictures when it has any).
GObjectPtr<GMimeObject> build_html_related(std::string_view plain, std::string_view html);

// A text part of the given full content type, encoded for 7-bit transport.
GObjectPtr<GMimeObject> text_part(const char* content_type, std::string_view text);

}  // namespace vrk::mail
