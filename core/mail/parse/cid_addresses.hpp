// The cid: addresses by which a letter's HTML names its inline images (RFC 2392),
// replaced by the images themselves as data addresses. Which part holds which
// image, and how it is encoded, is the caller's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::mail {

// Answers the data address of the image with that content id, or nothing when
// the letter has none to embed.
using DataAddressOf = std::function<std::optional<std::string>(std::string_view content_id)>;

// Replaces every "cid:ID" in `html` in one pass over it. `data_address_of` is
// asked once per distinct id the HTML names, never for images it does not
// name, so the work grows with the HTML and the images it uses, not with their
// product. An id ends at the first character a content id cannot hold, so
// "cid:img1" is never read as the start of "cid:img10". Once the HTML would
// pass `max_html_bytes`, the addresses that do not fit stay as written.
void embed_cid_addresses(std::string& html, const DataAddressOf& data_address_of, std::size_t max_html_bytes);

}  // namespace vrk::mail
