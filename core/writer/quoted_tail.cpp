/*
 * Walks a letter body line by line, collecting lines until one looks like the start of quoted
 * history, a signature or a legal notice, then joins what it has. The collected lines are views
 * into the body and are copied only at the join. The header pattern is tried before the other
 * tests, because it alone can save words that stand before the match on the same line.
 */
#include "core/writer/quoted_tail.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/text/pattern.hpp"
#include "core/text/unicode.hpp"

namespace vrk::writer {
namespace {

// An attribution line ("12.03.2024, 10:15, Иван <ivan@corp.ru>:"), a rule of
// dashes before a header word, or a quoted header squeezed onto one line.
const text::Pattern& quote_header_regex() {
    // Built on the first call and shared by later ones. The adjacent raw strings form one
    // expression with three alternatives.
    static const text::Pattern pattern(
        R"((?i)(\d{1,2}\.\d{1,2}\.\d{2,4},?\s+(в\s+)?\d{1,2}:\d{2},?\s+"?[^<\n]{0,80}"?\s*<[^>\s]+@[^>\s]+>\s*:))"
        R"(|(-{5,}\s*(кому|от|from|to|original|исходное|пересылаемое)))"
        R"(|((^|\s)(from|от):\s*[^\n]{0,120}(sent|отправлено|дата|date):))");
    return pattern;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return s.starts_with(p); });
}

// Drops white space at the end only. The trimmed view points into s, so the pointer difference is
// the number of leading bytes to keep.
std::string_view trim_end(std::string_view s) {
    const std::string_view trimmed = text::trim(s);
    if (trimmed.empty()) return {};
    return s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

}  // namespace

std::string strip_quoted_tail(std::string_view body) {
    std::vector<std::string_view> kept;
    std::string_view rest = body;
    bool last = false;
    while (!last) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line has no line feed after it; an empty body still makes one pass, with an
        // empty line.
        if (end == std::string_view::npos) last = true;
        else rest.remove_prefix(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (auto header = quote_header_regex().first_match(line)) {
            // "Спасибо! 12.03.2024, 10:15, Иван <…@…>:" keeps "Спасибо!" and ends the body there.
            const std::string_view before = trim_end(line.substr(0, header->start()));
            if (!before.empty()) kept.push_back(before);
            break;
        }
        const std::string_view trimmed = text::trim(line);
        // Blank lines are collected too, so one blank line above is enough for a header line to
        // end the body.
        if (!kept.empty() && starts_with_any(text::to_lower(trimmed), {"to:", "кому:", "subject:", "тема:", "sent:",
                                                                        "отправлено:", "from:", "от:"}))
            break;
        if (trimmed == "--" || starts_with_any(trimmed, {"-----Original", "---------- Пересылаемое"})) break;
        if (starts_with_any(text::to_upper(trimmed), {"УВЕДОМЛЕНИЕ О КОНФИДЕНЦИАЛЬНОСТИ", "CONFIDENTIALITY NOTICE", "DISCLAIMER"}))
            break;
        // Quoted lines are skipped without ending the walk, so answers written between them
        // survive. The length test below counts bytes, and a Cyrillic letter takes two in UTF-8.
        if (trimmed.starts_with('>')) continue;
        // A long paragraph may happen to end so; an attribution line is short.
        if ((trimmed.ends_with("пишет:") || trimmed.ends_with("wrote:")) && trimmed.size() < 200) break;
        kept.push_back(line);
    }
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) joined += '\n';
        joined += kept[i];
    }
    return std::string(text::trim(joined));
}

}  // namespace vrk::writer
