// The value is cut into tokens, encoded words and the text between them, in one
// pass; both readers then walk the tokens. A word is decoded only when it is
// whole and its encoded text is well formed: anything else stays as written.
#include "core/mail/parse/encoded_words.hpp"

#include <optional>
#include <vector>

#include "core/mail/parse/charsets.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/base64.hpp"

namespace vrk::mail {
namespace {

// Text between words; an encoded word; or something shaped like one that does
// not decode, which is kept as written but must not reach GMime's decoder as
// a word (it would decode it to nothing), so it travels inside the joined word.
enum class Kind { text, word, literal };

struct Token {
    Kind kind = Kind::text;
    std::string charset;  // a word's, without an RFC 2231 language
    std::string bytes;    // a word's decoded bytes, or the text as written
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool all_blank(std::string_view s) {
    for (char c : s)
        if (!is_blank(c)) return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with or without its padding; spare bits after the last whole byte are
// dropped, as every mailer's decoder does. Nothing when a character is foreign
// or the length cannot be base64.
std::optional<std::string> decode_b(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int value = base64_value(c);
        if (value < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// "_" is a space, "=XX" a byte; a "=" without two hex digits stays as it is.
std::string decode_q(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The encoded word that starts at `at` ("=?"), and where it ends: a literal
// when it has a word's shape but its encoding or encoded text is malformed;
// nothing when the text there is not shaped like a word at all.
std::optional<Token> encoded_word(std::string_view s, std::size_t at, std::size_t& end) {
    const std::size_t charset_end = s.find('?', at + 2);
    if (charset_end == std::string_view::npos || charset_end == at + 2) return std::nullopt;
    if (charset_end + 2 >= s.size() || s[charset_end + 2] != '?') return std::nullopt;
    const std::size_t text_start = charset_end + 3;
    const std::size_t text_end = s.find("?=", text_start);
    if (text_end == std::string_view::npos) return std::nullopt;
    std::string_view charset = s.substr(at + 2, charset_end - at - 2);
    const std::string_view encoded = s.substr(text_start, text_end - text_start);
    for (std::string_view part : {charset, encoded, s.substr(charset_end + 1, 1)})
        for (char c : part)
            if (is_blank(c) || c == '?') return std::nullopt;
    end = text_end + 2;

    Token word;
    word.kind = Kind::word;
    word.charset = text::ascii_lower(charset.substr(0, charset.find('*')));
    const char encoding = text::ascii_lower(s[charset_end + 1]);
    std::optional<std::string> bytes;
    if (encoding == 'q') bytes = decode_q(encoded);
    else if (encoding == 'b') bytes = decode_b(encoded);
    if (!bytes || word.charset.empty()) return Token{Kind::literal, {}, std::string(s.substr(at, end - at))};
    word.bytes = std::move(*bytes);
    return word;
}

// The tokens of the value. Blank text between two words only separates them
// and is left out; beside a literal it is part of what stays as written.
std::vector<Token> tokens_of(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t text_from = 0;
    auto add_text = [&](std::size_t until, const Token* next) {
        if (until == text_from) return;
        const std::string_view text = s.substr(text_from, until - text_from);
        const Kind before = tokens.empty() ? Kind::text : tokens.back().kind;
        if (next && before != Kind::text && all_blank(text)) {
            if (before == Kind::word && next->kind == Kind::word) return;
            tokens.push_back(Token{Kind::literal, {}, std::string(text)});
            return;
        }
        tokens.push_back(Token{Kind::text, {}, std::string(text)});
    };
    for (std::size_t at = s.find("=?"); at != std::string_view::npos; at = s.find("=?", at)) {
        std::size_t end = 0;
        auto word = encoded_word(s, at, end);
        if (!word) {
            at += 2;
            continue;
        }
        add_text(at, &*word);
        tokens.push_back(std::move(*word));
        text_from = at = end;
    }
    add_text(s.size(), nullptr);
    return tokens;
}

// Walks the tokens, handing each piece of text, and the decoded text of each
// run of adjacent words and literals, to the callbacks in order. The bytes of
// adjacent words in one charset are converted together.
template <class OnRun, class OnText>
void walk_runs(const std::vector<Token>& tokens, OnRun on_run, OnText on_text) {
    for (std::size_t i = 0; i < tokens.size();) {
        if (tokens[i].kind == Kind::text) {
            on_text(tokens[i].bytes);
            ++i;
            continue;
        }
        std::string run;
        while (i < tokens.size() && tokens[i].kind != Kind::text) {
            if (tokens[i].kind == Kind::literal) {
                run += unlabelled_header_text(tokens[i++].bytes);
                continue;
            }
            std::string bytes;
            const std::string& charset = tokens[i].charset;
            for (; i < tokens.size() && tokens[i].kind == Kind::word && tokens[i].charset == charset; ++i)
                bytes += tokens[i].bytes;
            run += text_in_charset(bytes, charset);
        }
        on_run(run);
    }
}

std::string unfolded(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

std::string decode_header_text(std::string_view raw) {
    const std::string value = unfolded(raw);
    std::string_view trimmed = value;
    while (!trimmed.empty() && is_blank(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_blank(trimmed.back())) trimmed.remove_suffix(1);
    std::string out;
    walk_runs(
        tokens_of(trimmed), [&](const std::string& run) { out += run; },
        [&](const std::string& text) { out += unlabelled_header_text(text); });
    return out;
}

std::string single_encoded_words(std::string_view raw) {
    std::string out;
    walk_runs(
        tokens_of(raw), [&](const std::string& run) { out += "=?utf-8?b?" + text::base64_encode(run) + "?="; },
        [&](const std::string& text) { out += text; });
    return out;
}

}  // namespace vrk::mail
