#include "app/shell/secret_mask.hpp"

#include <algorithm>
#include <functional>

#include "core/text/pattern.hpp"

namespace vrk::shell {
namespace {

constexpr std::string_view kMask = "•••";

// A password may hold anything, spaces and punctuation included ("correct
// horse battery staple", "a,b;c/d"), so after "password:" or "пароль=" the
// value runs to its closing quote when it is quoted and else to the end of the
// line. Group 1 the key word, group 2 the separator with the opening quote,
// group 3 the value. The separator is taken whole, so a short quoted value is
// not masked as an unquoted one that begins with a quote.
const text::Pattern& password_value_pattern() {
    static const text::Pattern pattern(
        R"((?i)(password|passwd|пароль)((?>"?\s*[:=]\s*"?))((?<=")(?:[^"\\\r\n]|\\.){6,}|(?<!")[^\s"][^\r\n]{5,}))");
    return pattern;
}

// The authorisation code of an OAuth redirect or token request: "code=…" up
// to the next parameter. Not inside a longer word ("barcode="), but after
// "_" ("device_code="). Groups as the key-word pattern's.
const text::Pattern& oauth_code_pattern() {
    static const text::Pattern pattern(R"((?i)((?<![a-z])code)(=)([^\s&"',;#]{6,}))");
    return pattern;
}

// The initial response of SMTP's AUTH and IMAP's AUTHENTICATE, which carries
// the password (PLAIN) or the access token (XOAUTH2) in Base64. Group 1 the
// command with its mechanism, group 2 the response. A server's list of
// mechanisms ("250-AUTH PLAIN LOGIN XOAUTH2") is no response.
const text::Pattern& sasl_response_pattern() {
    static const text::Pattern pattern(
        R"((?i)(\bAUTH(?:ENTICATE)?\s+(?:PLAIN|LOGIN|XOAUTH2|OAUTHBEARER)\s+)(?!(?:PLAIN|LOGIN|XOAUTH2|OAUTHBEARER|CRAM-MD5|DIGEST-MD5|SCRAM-[A-Z0-9-]+|GSSAPI|NTLM|EXTERNAL|ANONYMOUS)\b)([A-Za-z0-9+/=]{4,}))");
    return pattern;
}

// IMAP's LOGIN command, "a1 LOGIN "user" "pass word"": group 1 the tag, the
// command and the user name, group 2 the password to the end of the line. The
// tag keeps a server's answer ("a1 NO LOGIN failed: …") and prose unmasked.
const text::Pattern& imap_login_pattern() {
    static const text::Pattern pattern(
        R"(((?<![A-Za-z0-9.])(?!(?:OK|NO|BAD|BYE|PREAUTH)\s)[A-Za-z0-9.]+\s+LOGIN\s+(?:"(?:[^"\\\r\n]|\\.)*"|[^\s"]+)\s+)([^\r\n]+))");
    return pattern;
}

// The password of "scheme://user:password@host": group 1 up to and including
// the colon, the password itself is dropped, group 2 the "@". The password may
// hold "/" and "@" itself: it runs to the last "@" of the address that a host
// name follows. The user name may be an e-mail address. Both are bounded, so a
// long run of addresses without one costs each start a bounded scan, not the
// rest of the line.
const text::Pattern& url_credentials_pattern() {
    static const text::Pattern pattern(
        R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s/?#:"]{0,256}:)(?:[^\s"\\]|\\.){1,256}(@)(?=[\w-]+(?:\.[\w-]+)*(?::\d+)?(?![\w@-]|\.[\w-])))");
    return pattern;
}

// "user:password@host" without a scheme, as proxy and server settings are
// often written. A "mailto:" address and a scheme's own "//" are not one; the
// user name does not start inside a word, an address or a path.
const text::Pattern& bare_credentials_pattern() {
    static const text::Pattern pattern(
        R"(((?<![\w.+%@:/-])(?!mailto:)[\w.+%-]+(?:@[\w-]+(?:\.[\w-]+)*)?:)(?!//)(?:[^\s"\\]|\\.){1,256}(@)(?=[\w-]+(?:\.[\w-]+)*(?::\d+)?(?![\w@-]|\.[\w-])))");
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

// One kind of secret: its pattern, the groups kept before the mask (up to two)
// and the group kept after it; 0 keeps nothing.
struct MaskRule {
    const text::Pattern& (*pattern)();
    std::size_t before = 0;
    std::size_t second_before = 0;
    std::size_t after = 0;
};

// Passwords first: the key-word rule would otherwise take a password's first
// word only and leave the rest for no rule to find.
constexpr MaskRule kRules[] = {
    {password_value_pattern, 1, 2, 0},
    {secret_redaction_regex, 1, 2, 0},
    {oauth_code_pattern, 1, 2, 0},
    {sasl_response_pattern, 1, 0, 0},
    {imap_login_pattern, 1, 0, 0},
    {key_block_pattern, 1, 0, 3},
    {jwt_pattern, 0, 0, 0},
    {url_credentials_pattern, 1, 0, 2},
    {bare_credentials_pattern, 1, 0, 2},
};

// Replaces every match left to right without overlaps.
std::string mask_matches(std::string_view text, const MaskRule& rule) {
    const text::Pattern& pattern = rule.pattern();
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        auto match = pattern.first_match(rest);
        if (!match || match->end() == 0) break;
        out.append(rest.substr(0, match->start()));
        for (std::size_t group : {rule.before, rule.second_before})
            if (group) out.append(match->group(rest, group).value_or(""));
        out.append(kMask);
        if (rule.after) out.append(match->group(rest, rule.after).value_or(""));
        at += match->end();
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

}  // namespace

// Group 1 the key word (also inside a longer word: "mytoken"), group 2 the
// separator, group 3 the value: an authorisation scheme word with its
// credentials, a list of numbers (a key's bytes, "auth_key: [159, 134, …]",
// to its "]" or the end of the line), or a word of six characters or more.
const text::Pattern& secret_redaction_regex() {
    static const text::Pattern pattern(
        R"((?i)((?:access_|refresh_)?token|password|passwd|пароль|secret|api[_-]?hash|api[_-]?key|auth[_-]?key|authorization|bearer|cookie)("?\s*[:=]\s*"?|\s+)(\[\s*\d[^\]\r\n]*\]?|(?:(?:Bearer|Basic)\s+)?[^\s",;]{6,}))");
    return pattern;
}

std::string mask_secrets(std::string_view text) {
    std::string masked(text);
    for (const MaskRule& rule : kRules) masked = mask_matches(masked, rule);
    return masked;
}

}  // namespace vrk::shell
