// The content security policy sent with an HTML page: the configured policy
// with the hashes of the scripts the shell itself places in every page added
// to script-src, and fresh nonces for the page's nonce placeholders. Other
// files are served without a policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::window {

// A hash source, "'sha256-<base64>'", of a script or a style sheet.
struct PageHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string source;
};

// The source expression of a script's text ("'sha256-…'").
std::string sha256_source(std::string_view text);

// Placeholders a page may carry where a nonce belongs.
inline constexpr std::string_view kScriptNoncePlaceholder = "__VRK_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__VRK_STYLE_NONCE__";

// Replaces each placeholder in `page` by its own fresh nonce and gives the
// policy text for it: directives separated by "; ", sources by single spaces.
// Where a directive gains a nonce or a hash it also gains 'self' if missing;
// a directive the policy does not have is not added.
std::string adapt_policy(std::string_view policy, const std::vector<PageHash>& hashes, std::string& page);

}  // namespace vrk::window
