// What the letter parser reads from one part of a GMime message: its media
// type, its headers by name, its decoded content and that content as UTF-8
// text. Only reading; building letters is the MIME builder's. Never fails: a
// damaged part gives what could be read, and every text is valid UTF-8.
#pragma once

#include <gmime/gmime.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/gmime_objects.hpp"

namespace vrk::mail {

// The options every letter is parsed with (shared read-only).
GMimeParserOptions* letter_parser_options();

// Type and subtype in lower case; the subtype is empty when none was given.
struct MediaType {
    std::string type;
    std::string subtype;
    bool is(std::string_view t, std::string_view s) const { return type == t && subtype == s; }
};

// The type by which the part is read: its Content-Type when that names a type,
// else what MIME assumes (text/plain, or message/rfc822 inside a digest); a
// Content-Type of "text" alone is text/plain.
MediaType part_media_type(GMimeObject* part);

// The part's MIME type as stored with attachments and written into data
// addresses: "type/subtype" from its Content-Type, "type/octet-stream" when
// that gives no subtype ("text/plain" for text), "application/octet-stream"
// without the header, or "message/rfc822" for a letter inside a digest.
std::string part_mime_type(GMimeObject* part);

// The last header of that name (compared without regard to case), or null.
GMimeHeader* last_header(GMimeObject* object, std::string_view name);

// Its value as GMime reads it: unfolded, valid UTF-8. For headers that hold no
// encoded words (Content-Type, Content-ID); texts such as Subject are read by
// decode_header_text in encoded_words.hpp.
std::string header_text(GMimeHeader* header);

// The bytes as they stand in the letter, folding and all.
std::string_view header_raw(GMimeHeader* header);

// The addresses of every header of that name, in order, as one list (as GMime
// joins repeated address headers), encoded words in names read as RFC 2047 says.
GObjectPtr<InternetAddressList> header_addresses(GMimeObject* object, std::string_view name);

// The file name: the Content-Disposition parameter "filename", else the
// Content-Type parameter "name" (RFC 2231 and encoded words decoded).
std::optional<std::string> part_file_name(GMimeObject* part);

// The content with its transfer encoding undone. An attached letter gives its
// source; a multipart gives nothing.
std::string part_content(GMimeObject* part);

// The content as UTF-8 text: converted from the part's charset, malformed
// sequences replaced by U+FFFD.
std::string part_text(GMimeObject* part);

}  // namespace vrk::mail
