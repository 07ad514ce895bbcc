// Header values with RFC 2047 encoded words ("=?utf-8?b?…?="), read as the
// standard says. GMime 3.2 joins the encoded text of adjacent words before it
// decodes them, so a base64 word that ends in "=" padding swallows every word
// after it and an unpadded one garbles the next; the readers here decode each
// word on its own and join the bytes. Parameters split by RFC 2231 are GMime's.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// The text of an unstructured header value such as Subject: unfolded and
// trimmed, every encoded word decoded; white space between two adjacent encoded
// words dropped; the bytes of adjacent words in one charset converted together,
// so a character split across two words survives; a malformed word kept as
// written; raw 8-bit text read as UTF-8, else as Windows Cyrillic. Valid UTF-8.
std::string decode_header_text(std::string_view raw);

// The raw value with each run of adjacent encoded words replaced by a single
// UTF-8 base64 word that holds their decoded text, and everything else as
// written. GMime's structured parsers (address lists, Content-Type and
// Content-Disposition parameters) then read the words right.
std::string single_encoded_words(std::string_view raw);

}  // namespace vrk::mail
