// Folder names between the wire and text: IMAP's modified UTF-7 both ways, and
// the small judgements the folder code makes on names and errors. Pure
// functions: none fails, blocks or keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The folder name as text. What cannot be decoded is kept: an '&' without its
// closing '-' stays as written; a run that is not canonical base64 is dropped.
std::string imap_utf7_decode(std::string_view wire);

// The wire form of a folder name: printable ASCII as itself ('&' as "&-"), every
// other stretch as one "&…-" run of its UTF-16 units in base64.
std::string imap_utf7_encode(std::string_view name);

// Writes the pending UTF-16 units as one run ("&" base64 with ',' for '/' and no
// padding "-") and empties them; nothing when none are pending.
void flush_utf16_run(std::vector<std::uint16_t>& pending, std::string& out);

// Whether a listed name (still encoded) lies in a shared or other users' namespace.
bool is_shared_namespace_root(std::string_view listed_name);

// Whether the folder listing leaves the folder out (notes, outbox, templates…);
// takes the decoded, lower-cased name.
bool is_excluded_folder(std::string_view lowered_name);

// Whether an error's text says that a folder does not exist.
bool is_missing_folder_error(std::string_view error_text);

}  // namespace vrk::mail
