// How a request to the page's own origin becomes a key of the asset table:
// the query and fragment are cut off, the path is percent-decoded and split
// into components, and a miss falls back to "<path>.html", "<path>/index.html"
// and finally "/index.html". Only the exact-match table is ever consulted, so
// ".." in a key is just a name that is not there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::window {

// The path of a request URI ("/vb/README.txt") once the query or fragment and
// the origin are removed; a URI of any other origin gives the empty path.
std::string request_path(std::string_view uri, std::string_view origin);

// One trailing "/" dropped, percent-decoded (malformed UTF-8 becomes U+FFFD),
// then "index.html" when empty, else without its leading character.
std::string decoded_path(std::string_view path);

// "/" followed by the path's components joined by "/": "/" and "\" separate,
// empty and "." components vanish except a leading ".", ".." stays.
std::string asset_key(std::string_view path);

// The keys tried for a decoded path, in order, with the debug line for each
// fallback (the first key has none).
struct KeyAttempt {
    std::string key;
    std::string fallback_line;
};
std::vector<KeyAttempt> key_attempts(const std::string& path);

}  // namespace vrk::window
