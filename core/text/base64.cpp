/*
 * Encodes bytes as base64 in groups of three and decodes strictly through a reverse table built
 * from the same alphabet. The decoder takes only padded text in the standard alphabet, and each
 * refusal goes through one helper that explains the reason if the caller asked for it.
 */
#include "core/text/base64.hpp"

#include <array>

namespace vrk::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Indexed by the byte itself, so decoding needs one lookup per character. Real entries end at 63,
// so the marker 0xFF cannot be mistaken for one.
constexpr std::array<std::uint8_t, 256> make_sextets() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kNotInAlphabet;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kSextets = make_sextets();

// Space, control bytes and everything from 0x7F up are shown in hex, so a lone byte of a UTF-8
// sequence never breaks the message.
std::string show_byte(unsigned char c) {
    if (c >= 0x21 && c < 0x7F) return std::string("символ «") + static_cast<char>(c) + "»";
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("байт 0x") + kHex[c >> 4] + kHex[c & 0xF];
}

bool refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need 2 groups, thus 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero. A single byte 0x41 gives the sextets 16 and 16, written
        // "QQ==".
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
    // With its padding gone and two letters swapped, this form is in general not accepted by
    // base64_decode.
    std::string out = base64_encode(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
        refuse(why, std::move(reason));
        return std::nullopt;
    };
    // Empty text passes and decodes to an empty vector, not to a failure.
    if (text.size() % 4 != 0) return fail("длина " + std::to_string(text.size()) + " не кратна четырём");

    // Padding may only close the last quantum, as "x==" or "=" after its data.
    std::size_t padding = 0;
    // The length test above guarantees at least four characters here, so looking at the second to
    // last is in range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_end = text.size() - padding;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Catches padding beyond two signs: in "A===" the one at position 1 counts as data.
        if (c == '=') return fail("знак «=» не на своём месте (позиция " + std::to_string(i) + ")");
        const std::uint8_t sextet = kSextets[c];
        if (sextet == kNotInAlphabet) return fail("недопустимый " + show_byte(c) + " в позиции " + std::to_string(i));
        acc = (acc << 6) | sextet;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Drops the bits just written, so acc never holds more than 12 bits and ends with only
            // the spare ones. "QQ==" leaves 0, while "QR==" leaves 1 and is refused below.
            acc &= (1u << bits) - 1;
        }
    }
    // Another encoder's text for the same bytes differs only in these spare bits;
    // only the form with them zero is accepted, so each byte string has one text.
    if (acc != 0)
        return fail("последний символ «" + std::string(1, text[data_end - 1]) + "» в позиции " +
                    std::to_string(data_end - 1) + " неканоничен");
    return out;
}

}  // namespace vrk::text
