/*
 * Converts folder names between text and IMAP's modified UTF-7, and compares names and error texts
 * with fixed lists. Decoding copies plain stretches and turns each "&…-" run from base64 into
 * UTF-16 units, then into UTF-8. Encoding goes the other way: it collects units in a pending list
 * and writes them out as one run when a printable ASCII character or the end of the name arrives.
 * The comparisons work on lower-case text; is_excluded_folder relies on its caller for that, the
 * others lower it themselves.
 */
#include "core/mail/imap/folder_name.hpp"

#include <array>

#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(const std::vector<std::uint16_t>& units, std::string& out) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t unit = units[i];
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            text::append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            text::append_utf8(out, kReplacement);  // the next unit is looked at on its own
        } else {
            text::append_utf8(out, unit);
        }
    }
}

// The code point at `at` and its length in bytes; a malformed sequence is one
// byte standing for U+FFFD.
std::pair<char32_t, std::size_t> next_code_point(std::string_view s, std::size_t at) {
    // The caller must pass a position inside the text, as this byte is read unchecked.
    const auto byte = static_cast<unsigned char>(s[at]);
    if (byte < 0x80) return {byte, 1};
    std::size_t length = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > s.size()) return {kReplacement, 1};
    // The mask strips the length marker from the first byte, leaving five bits for a two-byte
    // sequence, four for three and three for four.
    char32_t c = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        // Only one byte is given up here, so the byte that broke the sequence is read again as a
        // possible start.
        if ((next & 0xC0) != 0x80) return {kReplacement, 1};
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong two-byte forms need no test, since a two-byte sequence is accepted only from first
    // byte C2 up.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1};
    return {c, length};
}

}  // namespace

std::string imap_utf7_decode(std::string_view wire) {
    std::string out;
    std::size_t at = 0;
    while (at < wire.size()) {
        const std::size_t amp = wire.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(wire.substr(at));
            break;
        }
        out.append(wire.substr(at, amp - at));
        const std::size_t dash = wire.find('-', amp + 1);
        if (dash == std::string_view::npos) {
            out.append(wire.substr(amp));
            break;
        }
        // Moved past the run before the cases below, so each continue still makes progress.
        at = dash + 1;
        // "&-" is the escape for a plain ampersand.
        if (dash == amp + 1) {
            out.push_back('&');
            continue;
        }
        std::string run(wire.substr(amp + 1, dash - amp - 1));
        // Restores ordinary base64 for the decoder: ',' becomes '/' and the missing padding is
        // added, so "BB8" turns into "BB8=", which decodes to the bytes 04 1F, the letter "П".
        for (char& c : run)
            if (c == ',') c = '/';
        while (run.size() % 4 != 0) run.push_back('=');
        const auto bytes = text::base64_decode(run);
        if (!bytes) continue;  // not canonical base64: the run yields nothing
        std::vector<std::uint16_t> units;
        // Units are read high byte first; a single byte left at the end is ignored.
        for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
            units.push_back(static_cast<std::uint16_t>(((*bytes)[i] << 8) | (*bytes)[i + 1]));
        append_utf16(units, out);
    }
    return out;
}

void flush_utf16_run(std::vector<std::uint16_t>& pending, std::string& out) {
    // The encoder calls this before each printable character, so an empty list is the usual case
    // and must not write an empty run.
    if (pending.empty()) return;
    std::string bytes;
    bytes.reserve(pending.size() * 2);
    for (const std::uint16_t unit : pending) {
        // The high byte goes first, the order the decoder expects.
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    std::string encoded = text::base64_encode(bytes);
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    for (char& c : encoded)
        if (c == '/') c = ',';
    out.push_back('&');
    out += encoded;
    out.push_back('-');
    pending.clear();
}

std::string imap_utf7_encode(std::string_view name) {
    std::string out;
    std::vector<std::uint16_t> pending;
    std::size_t at = 0;
    while (at < name.size()) {
        const auto [c, length] = next_code_point(name, at);
        at += length;
        if (c >= 0x20 && c <= 0x7E) {
            // Pending units come earlier in the name, so they have to be written before this
            // character.
            flush_utf16_run(pending, out);
            if (c == '&')
                out += "&-";
            else
                out.push_back(static_cast<char>(c));
        } else if (c >= 0x10000) {
            // The reverse of the joining in append_utf16: ten bits go into each half of the pair.
            pending.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            pending.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            // Control characters and DEL also land here, so they travel encoded rather than raw.
            pending.push_back(static_cast<std::uint16_t>(c));
        }
    }
    // Writes the run of a name that ends in encoded characters; without it "П" would give nothing
    // instead of "&BB8-".
    flush_utf16_run(pending, out);
    return out;
}

bool is_shared_namespace_root(std::string_view listed_name) {
    // Cutting before decoding works because an encoded run contains neither '.' nor '/'. With no
    // separator the whole name is taken.
    const std::size_t cut = listed_name.find_first_of("./");
    const std::string first = text::to_lower(imap_utf7_decode(listed_name.substr(0, cut)));
    for (const std::string_view root : {"shared", "#shared", "other users", "shared folders", "общие папки"})
        if (first == root) return true;
    return false;
}

bool is_excluded_folder(std::string_view lowered_name) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "notes", "outbox", "[gmail]", "templates", "шаблоны", "заметки", "[gmail]/starred", "[gmail]/important",
        "исходящие"};
    static constexpr std::array<std::string_view, 4> kEndings = {"/template", "|template", "|templates", "/шаблоны"};
    for (const auto name : kNames)
        if (lowered_name == name) return true;
    // The endings catch folders at any depth under a parent, where the names above must match in
    // full.
    for (const auto ending : kEndings)
        if (lowered_name.ends_with(ending)) return true;
    return false;
}

bool is_missing_folder_error(std::string_view error_text) {
    const std::string lowered = text::to_lower(error_text);
    for (const std::string_view phrase :
         {"no such folder", "nonexistent", "no such mailbox", "doesn't exist", "does not exist"})
        if (lowered.find(phrase) != std::string::npos) return true;
    return false;
}

}  // namespace vrk::mail
