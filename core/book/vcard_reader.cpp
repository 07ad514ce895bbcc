/*
 * Turns vCard text into entries in three stages: the text is unfolded into logical lines, each
 * line is cut into a name, parameters and a decoded value, and the values gather in an open card
 * until its END line closes it. Closing a card makes one entry for each address not met before, so
 * the set of seen addresses spans all cards of one text. Lines must be fed in text order, since
 * BEGIN and END switch the reader's state. A line that does not fit is passed over without a
 * report.
 */
#include "core/book/vcard_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "core/text/ascii_case.hpp"
#include "core/text/base64.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::book {
namespace {

struct OpenCard {
    std::string display_name;
    std::string structured_name;
    std::vector<std::string> addresses;
    std::string phone;
    std::string org;
    std::string title;
};

// Empty pieces are kept, so a piece's position keeps its meaning: "a;;b" gives "a", "" and "b",
// and an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Takes both letter cases; -1 tells the caller that the character is no hex digit and the "="
// before it is plain text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Soft line breaks are not joined: the lines were split before decoding, so
// a trailing "=" stays a character of the value.
std::string quoted_printable_bytes(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must lie inside the text, hence i + 2 < size: "=D0" becomes 13 * 16 + 0 =
        // 208, while a cut "=D" or a "=ZZ" is copied unchanged.
        if (raw[i] == '=' && i + 2 < raw.size()) {
            const int high = hex_value(raw[i + 1]);
            const int low = hex_value(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

// Expects upper-cased parameters. Quoted-printable is looked for as a substring, so it is found
// with or without "ENCODING=" before it; base64 needs the whole parameter to match. A value that
// fails to decode as base64 is returned as it stands.
std::string decoded_value(std::string_view raw, const std::vector<std::string>& parameters) {
    const auto has = [&](auto test) { return std::any_of(parameters.begin(), parameters.end(), test); };
    if (has([](const std::string& p) { return p.find("QUOTED-PRINTABLE") != std::string::npos; }))
        return text::repair_utf8(quoted_printable_bytes(raw));
    if (has([](const std::string& p) { return p == "ENCODING=B" || p == "ENCODING=BASE64"; })) {
        if (auto bytes = text::base64_decode(text::trim(raw)))
            return text::repair_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    return std::string(raw);
}

// Given, additional and family names in reading order; prefix and suffix are
// not part of the name shown.
std::string structured_name(std::string_view value) {
    const auto parts = split(value, ';');
    std::vector<std::string> shown;
    // The value starts with family, given and additional names, so the order 1, 2, 0 turns
    // "Петров;Иван;Сергеевич" into "Иван Сергеевич Петров". Missing or empty parts leave no double
    // space.
    for (std::size_t index : {1u, 2u, 0u}) {
        if (index >= parts.size()) continue;
        std::string part = vcard_unescape(parts[index]);
        if (!part.empty()) shown.push_back(std::move(part));
    }
    return text::joined(shown, " ");
}

// Units are joined in the order written and empty ones dropped: "Завод;;Цех 2" becomes "Завод, Цех
// 2".
std::string organisation(std::string_view value) {
    std::vector<std::string> shown;
    for (const auto& part : split(value, ';'))
        if (std::string unit = vcard_unescape(part); !unit.empty()) shown.push_back(std::move(unit));
    return text::joined(shown, ", ");
}

// Strips repeated prefixes too: "tel:tel:123" gives "123". The prefix must not be empty, or the
// loop would never end.
std::string_view without_prefixes(std::string_view value, std::string_view prefix) {
    while (value.starts_with(prefix)) value.remove_prefix(prefix.size());
    return value;
}

// A small state machine: card_ holds a value only between BEGIN and END, while entries_ and seen_
// outlive the single card.
class Reader {
  public:
    void line(std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view head = line.substr(0, colon);
        const std::size_t semicolon = head.find(';');
        const std::string_view name_part = head.substr(0, semicolon);
        const std::size_t dot = name_part.rfind('.');
        const std::string name =
            text::ascii_upper(dot == std::string_view::npos ? name_part : name_part.substr(dot + 1));
        std::vector<std::string> parameters;
        if (semicolon != std::string_view::npos)
            for (auto& piece : split(head.substr(semicolon + 1), ';')) parameters.push_back(text::ascii_upper(piece));
        const std::string value = decoded_value(line.substr(colon + 1), parameters);

        const bool names_a_card = text::equal_ignoring_ascii_case(value, "VCARD");
        if (name == "END" && names_a_card) {
            if (card_) close();
            return;
        }
        // A BEGIN inside an open card replaces it, so what the unclosed card had gathered is
        // dropped.
        if (name == "BEGIN" && names_a_card) {
            card_.emplace();
            return;
        }
        if (!card_) return;
        if (name == "FN") card_->display_name = vcard_unescape(value);
        else if (name == "N") card_->structured_name = structured_name(value);
        else if (name == "TEL") {
            // The first non-empty phone is kept, whereas a repeated FN, N, ORG or TITLE overwrites
            // the earlier one.
            if (card_->phone.empty()) card_->phone = without_prefixes(vcard_unescape(value), "tel:");
        } else if (name == "ORG") card_->org = organisation(value);
        else if (name == "EMAIL") card_->addresses.push_back(vcard_unescape(value));
        else if (name == "TITLE") card_->title = vcard_unescape(value);
    }

    // Callable only on an expiring reader, since it moves the entries out and leaves the reader
    // spent.
    std::vector<BookEntry> entries() && { return std::move(entries_); }

  private:
    void close() {
        // FN is the preferred name; N serves only when FN is absent or blank.
        const std::string_view display = text::trim(card_->display_name);
        const std::string name(display.empty() ? text::trim(card_->structured_name) : display);
        for (const auto& raw : card_->addresses) {
            std::string address = text::to_lower(without_prefixes(text::trim(raw), "mailto:"));
            if (address.find('@') == std::string::npos || !seen_.insert(address).second) continue;
            entries_.push_back(BookEntry{std::move(address), name, card_->phone, card_->org, card_->title});
        }
        card_.reset();
    }

    std::optional<OpenCard> card_;
    std::vector<BookEntry> entries_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::string vcard_unescape(std::string_view value) {
    std::string out = text::replace_all(value, "\\n", " ");
    out = text::replace_all(out, "\\N", " ");
    out = text::replace_all(out, "\\,", ",");
    out = text::replace_all(out, "\\;", ";");
    out = text::replace_all(out, "\\\\", "\\");
    return std::string(text::trim(out));
}

std::vector<BookEntry> parse_vcards(std::string_view text) {
    // CRLF goes first: replacing lone CRs first would turn each CRLF into two breaks, and the
    // blank line between would cut a folded line from its continuation.
    std::string normal = text::replace_all(text, "\r\n", "\n");
    normal = text::replace_all(normal, "\r", "\n");
    std::vector<std::string> lines;
    for (auto& line : split(normal, '\n')) {
        // Unfolding drops just the one leading space or tab: "FN:Ив" followed by " ан" becomes
        // "FN:Иван". An indented first line has nothing to join and stands alone.
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            lines.back().append(line, 1);
        else
            lines.push_back(std::move(line));
    }
    Reader reader;
    for (const auto& line : lines) reader.line(line);
    return std::move(reader).entries();
}

}  // namespace vrk::book
