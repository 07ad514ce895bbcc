/*
 * Finds the addressee in a letter's opening in steps: at most two non-blank lines are cut from the
 * body, each is split into words, and the words are judged by group word, greeting word and
 * capital letter. The verdict is built per line, and the second line is consulted only when the
 * first is a bare greeting or holds a greeting with too many capitalised words. The user's
 * identity enters only at the end, where the name found is compared with his. Lines and words are
 * views into the body, so the body must outlive them; the returned names are copies.
 */
#include "core/writer/greeting.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "core/mail/analysis/letter_heuristics.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/text/unicode.hpp"

namespace vrk::writer {
namespace {

// Compared exactly with lower-cased words, so an entry must be lower-case, and «партнеры» needs
// its own entry beside «партнёры».
constexpr std::array<std::string_view, 11> kGroupWords = {
    "all", "team", "все", "всем", "colleagues", "друзья", "коллеги", "господа", "команда", "партнеры", "партнёры",
};

// A greeting stands on the first line or two; a long first line is a
// paragraph, of which only a short first sentence can be a greeting.
constexpr std::size_t kMaxGreetingLines = 2;
constexpr std::size_t kLongLineChars = 70;
constexpr std::size_t kFirstSentenceChars = 60;
constexpr std::size_t kMaxNamesInGreeting = 3;

std::vector<std::string_view> greeting_lines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::string_view rest = body;
    while (lines.size() < kMaxGreetingLines) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim(line);
        // Blank lines are stepped over without counting, so a greeting below an empty first line
        // is still found.
        if (!line.empty()) {
            if (text::char_count(line) > kLongLineChars) {
                const std::string_view head = text::prefix_chars(line, kFirstSentenceChars);
                // head is a prefix of line, so a byte offset found in it holds for line too. An
                // 80-character line whose first «!» is character 12 gives those 12 characters;
                // with no stop among the first 60 it gives nothing. Either way no further line is
                // read.
                if (const std::size_t stop = head.find_first_of(".!?"); stop != std::string_view::npos)
                    lines.push_back(line.substr(0, stop + 1));
                break;
            }
            lines.push_back(line);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

struct LineWord {
    std::string_view word;
    std::size_t end = 0;  // byte offset just after the word in its line
};

// Runs of letters (any script) and "-": hyphenated names stay whole.
std::vector<LineWord> line_words(std::string_view line) {
    std::vector<LineWord> words;
    const auto size = static_cast<int32_t>(line.size());
    int32_t at = 0;
    std::optional<int32_t> start;
    while (at < size) {
        const int32_t here = at;
        UChar32 c;
        // Moves at past one code point and makes c negative for ill-formed bytes, which then end a
        // word as any non-letter does.
        U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), at, size, c);
        const bool in_word = c >= 0 && (c == '-' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
        if (in_word && !start) start = here;
        if (!in_word && start) {
            words.push_back({line.substr(static_cast<std::size_t>(*start), static_cast<std::size_t>(here - *start)),
                             static_cast<std::size_t>(here)});
            start.reset();
        }
    }
    if (start) words.push_back({line.substr(static_cast<std::size_t>(*start)), line.size()});
    return words;
}

}  // namespace

std::vector<std::string> greeting_names(std::string_view body) {
    const auto lines = greeting_lines(body);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const auto words = line_words(line);
        bool greeting = false;
        std::vector<std::string_view> candidates;
        for (const auto& w : words) {
            const std::string lowered = text::to_lower(w.word);
            // A group word anywhere in the line decides at once, even after a name: «Иван и
            // коллеги» gives "*".
            if (std::ranges::find(kGroupWords, std::string_view(lowered)) != kGroupWords.end()) return {"*"};
            const bool greeting_word = mail::is_greeting_word(lowered);
            greeting = greeting || greeting_word;
            if (!greeting_word && mail::starts_upper_case(w.word)) candidates.push_back(w.word);
        }
        const bool first_line = index == 0;
        if (candidates.empty()) {
            // The greeting flag starts afresh on the second line, so «Иван!» below a bare «Добрый
            // день!» has to pass the vocative test by itself.
            if (greeting && first_line) continue;
            return {};
        }
        if (!greeting) {
            // words cannot be empty here, since candidates is not. Without a greeting word the
            // line must consist of capitalised words alone: «Иван Петрович!» gives «Иван», while
            // «Иван, пришлите отчёт» has 1 candidate among 3 words and gives nothing.
            const bool vocative = line.ends_with('!') || line.ends_with(',') ||
                                  (words.front().word.data() == line.data() && line.substr(words.front().end).starts_with(','));
            if (candidates.size() == words.size() && vocative && candidates.size() <= kMaxNamesInGreeting)
                return {std::string(candidates.front())};
            return {};
        }
        if (candidates.size() <= kMaxNamesInGreeting) return {std::string(candidates.front())};
        if (first_line) continue;
        return {};
    }
    return {};
}

AddresseeKind addressee_kind(const UserIdentity& identity, std::string_view body) {
    const auto names = greeting_names(body);
    if (names.empty() || std::ranges::find(names, "*") != names.end()) return AddresseeKind::General;
    // A greeting yields a single word, which cannot contain the full «Иван Петров», so the first
    // word of each name is matched separately; is_mentioned_in adds the surname.
    std::vector<std::string> first_words;
    for (const auto& name : identity.names)
        if (auto words = mail::split_at_white_space(name); !words.empty()) first_words.push_back(text::to_lower(words.front()));
    for (const auto& name : names)
        if (std::ranges::find(first_words, text::to_lower(name)) != first_words.end() || is_mentioned_in(identity, name))
            return AddresseeKind::User;
    return AddresseeKind::Other;
}

}  // namespace vrk::writer
