/*
 * Converts between escaped XML and plain text in two styles. xml_unescape and xml_escape make
 * successive passes over the whole text, so the order of their replacements matters, while
 * decode_xml_references walks the text once and does not look again at what it has written.
 * Numeric references go through character_reference, whose empty result makes the caller copy the
 * reference unchanged.
 */
#include "core/text/xml_entities.hpp"

#include <cstdint>
#include <optional>

#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::text {
namespace {

int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// The character a "#…" reference names, when it names one.
std::optional<char32_t> character_reference(std::string_view name) {
    // Two characters are the minimum, so reading the first of the digits below is in bounds even
    // for a lone "#".
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    std::string_view digits = name.substr(1);
    int base = 10;
    if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        // Testing after each digit keeps the value at most 0x10FFFF before the next
        // multiplication; even 0x10FFFF * 16 + 15 fits in 32 bits, so a long run of digits cannot
        // wrap round to a valid character.
        if (value > 0x10FFFF) return std::nullopt;
    }
    // Surrogates are not characters on their own and have no valid UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

std::string xml_unescape(std::string_view text) {
    std::string value = replace_all(text, "&lt;", "<");
    value = replace_all(value, "&gt;", ">");
    value = replace_all(value, "&quot;", "\"");
    value = replace_all(value, "&apos;", "'");
    return replace_all(value, "&amp;", "&");
}

std::string decode_xml_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(at, amp - at));
        const std::size_t semi = text.find(';', amp);
        if (semi == std::string_view::npos) {
            // The text before "&" is already in the output, so moving up to it lets the final
            // append add just the rest.
            at = amp;
            break;
        }
        const std::string_view name = text.substr(amp + 1, semi - amp - 1);
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (auto c = character_reference(name)) append_utf8(out, *c);
        else out.append(text.substr(amp, semi + 1 - amp));
        at = semi + 1;
    }
    out.append(text.substr(at));
    return out;
}

std::string xml_escape(std::string_view text) {
    // "&" must go first: after "<" had become "&lt;", this pass would turn it into "&amp;lt;".
    std::string value = replace_all(text, "&", "&amp;");
    value = replace_all(value, "<", "&lt;");
    value = replace_all(value, ">", "&gt;");
    return replace_all(value, "\"", "&quot;");
}

}  // namespace vrk::text
