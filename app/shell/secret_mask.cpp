#include "app/shell/secret_mask.hpp"

#include <functional>

#include "core/text/pattern.hpp"

namespace vrk::shell {
namespace {

constexpr std::string_view kMask = "•••";

// The password of "scheme://user:password@host": group 1 up to and including
// the colon, the password itself is dropped, group 2 the "@".
const text::Pattern& url_credentials_pattern() {
    static const text::Pattern pattern(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s/?#@:]*:)[^\s/?#@]+(@))");
    return pattern;
}

// A signed token of three Base64url parts whose header starts with '{"'.
const text::Pattern& jwt_pattern() {
    static const text::Pattern pattern(R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)");
    return pattern;
}

// A private key in PEM or OpenSSH form; a block cut off by the end of the text
// (the tail of a log) is masked to the end.
const text::Pattern& key_block_pattern() {
    static const text::Pattern pattern(
        R"((-----BEGIN ([A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?)-----)[\s\S]*?(-----END \2-----|\z))");
    return pattern;
}

using Replacement = std::function<void(std::string& out, std::string_view subject, const text::PatternMatch&)>;

// Replaces every match left to right without overlaps.
std::string replace_all(std::string_view text, const text::Pattern& pattern, const Replacement& replace) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        auto match = pattern.first_match(rest);
        if (!match || match->end() == 0) break;
        out.append(rest.substr(0, match->start()));
        replace(out, rest, *match);
        at += match->end();
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

// Keeps the named groups around the mask.
Replacement keep_groups(std::size_t before, std::size_t second_before, std::size_t after) {
    return [=](std::string& out, std::string_view subject, const text::PatternMatch& match) {
        if (before) out.append(match.group(subject, before).value_or(""));
        if (second_before) out.append(match.group(subject, second_before).value_or(""));
        out.append(kMask);
        if (after) out.append(match.group(subject, after).value_or(""));
    };
}

}  // namespace

// Group 1 the key word (also inside a longer word: "mytoken"), group 2 the
// separator, group 3 the value, an authorisation scheme word included.
const text::Pattern& secret_redaction_regex() {
    static const text::Pattern pattern(
        R"((?i)((?:access_|refresh_)?token|password|passwd|пароль|secret|api[_-]?hash|api[_-]?key|auth[_-]?key|authorization|bearer|cookie)("?\s*[:=]\s*"?|\s+)((?:Bearer\s+)?[^\s",;]{6,}))");
    return pattern;
}

std::string mask_secrets(std::string_view text) {
    std::string masked = replace_all(text, secret_redaction_regex(), keep_groups(1, 2, 0));
    masked = replace_all(masked, key_block_pattern(), keep_groups(1, 0, 3));
    masked = replace_all(masked, jwt_pattern(), keep_groups(0, 0, 0));
    return replace_all(masked, url_credentials_pattern(), keep_groups(1, 0, 2));
}

}  // namespace vrk::shell
