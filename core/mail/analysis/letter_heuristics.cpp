/*
 * Judges lines, recipients and senders by their text, comparing mostly on lower-cased copies while
 * names and lines come back as written. QuoteCutLine is a one-way reader: it hands out views into
 * the caller's text, which must outlive them, and once stopped it stays stopped. first_name_word
 * combines the capital-letter test with the greeting list, and top_sender_filter keeps the order
 * of its input, so the caller has to sort the rows beforehand.
 */
#include "core/mail/analysis/letter_heuristics.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/mail/contacts/bulk_sender.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return s.starts_with(p); });
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

// Expects a trimmed line, since the tests look at its very beginning and end; next() trims before
// calling.
bool opens_quote(std::string_view line) {
    if (line.starts_with(">")) return true;
    const std::string lowered = text::to_lower(line);
    if (starts_with_any(lowered, {"-----original message", "-----исходное сообщение",
                                  "-------- пересылаемое сообщение", "-------- forwarded message"}))
        return true;
    if (starts_with_any(lowered, {"от:", "from:"})) return true;
    // A long line that happens to end so is ordinary text.
    return (lowered.ends_with("пишет:") || lowered.ends_with("wrote:")) && text::char_count(line) < 200;
}

std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

}  // namespace

// Blank lines are yielded as empty views, so the end is told by the missing value, not by an empty
// line. "a\nb\n" gives "a", "b", then one empty line, then nothing.
std::optional<std::string_view> QuoteCutLine::next() {
    if (stopped_) return std::nullopt;
    const size_t end = rest_.find('\n');
    std::string_view line = text::trim(rest_.substr(0, end));
    if (end == std::string_view::npos) stopped_ = true;  // that was the last line
    else rest_.remove_prefix(end + 1);
    // The opening line itself is withheld, and the flag keeps later calls from reading on into the
    // quote.
    if (opens_quote(line)) {
        stopped_ = true;
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> recipient_label(std::string_view recipient, std::span<const std::string> user_addrs) {
    const std::string_view piece = text::trim(recipient);
    if (piece.empty()) return std::nullopt;
    // The address is what stands in angle brackets when there are any, so that
    // the user's own address is recognised behind a display name too.
    std::string_view address = piece;
    // Splits the piece in two: the address is taken from the bracket on, the name from what stands
    // before it. «"Отдел" <A@B>» gives the address a@b and the name «Отдел».
    const size_t open = piece.find('<');
    if (open != std::string_view::npos) address = piece.substr(open);
    while (!address.empty() && address.front() == '<') address.remove_prefix(1);
    // A closing bracket cuts the address only when an opening one was found; text after it is
    // dropped.
    if (const size_t close = address.find('>'); open != std::string_view::npos && close != std::string_view::npos)
        address = address.substr(0, close);
    while (!address.empty() && address.back() == '>') address.remove_suffix(1);
    const std::string lowered = text::to_lower(text::trim(address));
    if (std::ranges::any_of(user_addrs, [&](const std::string& own) { return text::equal_ignoring_ascii_case(own, lowered); }))
        return std::string("вы");

    // Trimmed again inside the quotes, so a name of blanks counts as empty. For "<A@B>" nothing
    // stands before the bracket and the answer falls through to a@b.
    const std::string_view name = text::trim(strip_quotes(text::trim(piece.substr(0, open))));
    if (!name.empty()) return std::string(name);
    return lowered;
}

bool is_greeting_word(std::string_view lowered) {
    // Matched as whole words, which is why the forms «добрый», «доброе» and «доброго» are each
    // listed.
    static constexpr std::string_view kGreetings[] = {
        "hi",     "dear",    "good",     "hello",     "morning",   "evening",    "afternoon",    "дня",
        "день",   "утро",    "вечер",    "добрый",    "доброе",    "доброго",    "привет",       "дорогой",
        "дорогая", "уважаемый", "уважаемая", "уважаемые", "здравствуй", "здравствуйте", "приветствую",
    };
    return std::ranges::find(kGreetings, lowered) != std::end(kGreetings);
}

bool starts_upper_case(std::string_view word) {
    if (word.empty()) return false;
    int32_t i = 0;
    UChar32 c;
    // Decodes one whole code point, since a Cyrillic capital takes two bytes in UTF-8. Malformed
    // bytes give a negative value, which the return line rejects.
    U8_NEXT(reinterpret_cast<const uint8_t*>(word.data()), i, static_cast<int32_t>(word.size()), c);
    return c >= 0 && ((c >= 'A' && c <= 'Z') || u_isUUppercase(c));
}

std::optional<std::string> first_name_word(std::span<const std::pair<std::string, std::string>> words) {
    // In «Добрый день, Анна» the first word is capitalised but a greeting, the second is
    // lower-case, and «Анна» is returned.
    for (const auto& [word, lowered] : words) {
        if (!starts_upper_case(word) || is_greeting_word(lowered)) continue;
        return word;
    }
    return std::nullopt;
}

std::vector<TopSender> top_sender_filter(std::span<const TopSender> rows, std::size_t limit) {
    std::vector<TopSender> kept;
    for (const auto& row : rows) {
        // Checked before adding, so a limit of zero gives an empty list.
        if (kept.size() >= limit) break;
        // Lower-cased once for both tests below; the row is kept with its original spelling.
        const std::string shown = text::to_lower(row.shown);
        if (is_bulk_sender(shown)) continue;
        if (contains_any(shown, {"tracker", "календарь", "calendar", "jira", "notification", "corp regul", "no-reply"}))
            continue;
        kept.push_back(row);
    }
    return kept;
}

}  // namespace vrk::mail
