/*
 * Reads a sender's title and phone out of the signature by simple line tests. signature_details()
 * first gathers a short block of lines, then finds the line with the sender's name, and last walks
 * the block once for phone and title. The title test leans on looks_like_person_name(), which in
 * turn rejects lines with job words, so a capitalised job title is not mistaken for a name. The
 * functions keep no state between calls apart from the phone pattern, built once.
 */
#include "core/mail/contacts/contact_details.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/mail/contacts/display_name_words.hpp"
#include "core/mail/analysis/letter_heuristics.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/text/pattern.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::size_t kBlockLines = 6;
// Counted in characters, not bytes, since a Cyrillic letter takes two bytes in UTF-8.
constexpr std::size_t kTitleMaxChars = 79;

// Lower-case pieces searched anywhere in a lowered line, so the stem "управ" also finds
// "управляющий".
constexpr std::array<std::string_view, 24> kJobWords = {
    "директор", "менеджер", "руководитель", "начальник", "специалист", "инженер", "юрист",    "бухгалтер",
    "аналитик", "отдел",    "управ",        "заместитель", "генеральный", "главный", "ведущий", "старший",
    "партнёр",  "партнер",  "ceo",          "cto",         "head",        "manager", "director", "officer",
};

constexpr std::array<std::string_view, 7> kClosingPhrases = {
    "с уважением", "best regards", "regards", "спасибо", "thanks", "отправлено с", "sent from",
};

// Yandex, Mail.ru, Google, Apple, Rambler and Microsoft consumer mail.
constexpr std::array<std::string_view, 12> kPublicMailDomains = {
    "ya.ru",      "yandex.ru", "mail.ru",    "inbox.ru",   "list.ru",     "bk.ru",
    "gmail.com",  "icloud.com", "me.com",    "rambler.ru", "outlook.com", "hotmail.com",
};

// In "8 (000) 000-00-00" the digit groups are 3, 3, 2 and 2, with blanks, brackets or dashes
// allowed between them. The pattern is built on the first call and then reused.
const text::Pattern& phone_regex() {
    static const text::Pattern pattern(R"((\+7|8)[\s(\-]*\d{3}[\s)\-]*\d{3}[\s\-]*\d{2}[\s\-]*\d{2})");
    return pattern;
}

bool starts_with_any(std::string_view s, std::span<const std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return s.starts_with(p); });
}

bool has_ascii_digit(std::string_view s) {
    return std::ranges::any_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// A word of a name: it begins with an upper-case letter and holds only
// letters, "-" and ".".
bool is_name_word(std::string_view word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto size = static_cast<int32_t>(word.size());
    bool first = true;
    for (int32_t i = 0; i < size;) {
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        // U8_NEXT gives a negative value for broken UTF-8, which makes the word no name.
        if (c < 0) return false;
        if (first && !u_isUUppercase(c)) return false;
        first = false;
        if (c != '-' && c != '.' && !u_isUAlphabetic(c)) return false;
    }
    // Still true only for an empty word, which is no name either.
    return !first;
}

bool may_be_title(std::string_view line) {
    // Addresses, phone numbers and street lines with a house number drop out here.
    if (line.find('@') != std::string_view::npos || has_ascii_digit(line)) return false;
    if (text::char_count(line) > kTitleMaxChars || looks_like_person_name(line)) return false;
    return !starts_with_any(text::to_lower(line), kClosingPhrases);
}

}  // namespace

SignatureDetails signature_details(std::string_view text, std::string_view display_name) {
    // The block: up to six non-empty lines after the first separator of the
    // writer's own text; a quoted earlier letter never contributes.
    // Most letters have no separator line at all; they need no walk over their lines.
    if (text.find("--") == std::string_view::npos && text.find("—") == std::string_view::npos) return {};
    std::vector<std::string_view> block;
    QuoteCutLine lines(text);
    bool after_separator = false;
    while (auto line = lines.next()) {
        if (!after_separator) {
            // The separator must be the whole line; it is skipped itself, so the block starts on
            // the line below.
            after_separator = *line == "--" || *line == "—";
            continue;
        }
        if (line->empty()) continue;
        block.push_back(*line);
        if (block.size() == kBlockLines) break;
    }
    // The quick search above also passes dashes inside a sentence, so a letter may get here
    // without any separator line.
    if (!after_separator) return {};

    const std::vector<std::string> name_words = display_name_words(display_name);
    std::optional<std::size_t> name_line;
    if (name_words.empty()) {
        // With no name to look for, the first line is taken for the name, and the title can come
        // from the second line at the earliest.
        if (!block.empty()) name_line = 0;
    } else {
        for (std::size_t i = 0; i < block.size() && !name_line; ++i) {
            const std::string lowered = text::to_lower(block[i]);
            if (std::ranges::any_of(name_words, [&](const std::string& w) { return lowered.find(w) != std::string::npos; }))
                name_line = i;
        }
    }

    SignatureDetails found;
    static constexpr std::array<std::string_view, 3> kNoticeStarts = {"УВЕДОМЛЕНИЕ", "CONFIDENTIAL", "DISCLAIMER"};
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::string_view line = block[i];
        // Comparing in upper case lets "Confidentiality notice" match "CONFIDENTIAL" as well.
        if (starts_with_any(text::to_upper(line), kNoticeStarts)) break;
        if (found.phone.empty()) {
            if (auto phone = phone_regex().first_match(line)) {
                found.phone = std::string(line.substr(phone->start(), phone->end() - phone->start()));
                // The line that gave the phone is used up and is not tried as a title.
                continue;
            }
        }
        // If the name was not found in the block there is no title, though the phone may still be
        // taken from any line before a notice.
        if (found.title.empty() && name_line && i > *name_line && may_be_title(line)) found.title = std::string(line);
    }
    return found;
}

bool looks_like_person_name(std::string_view line) {
    const auto words = split_at_white_space(line);
    if (words.size() < 2 || words.size() > 3) return false;
    const std::string lowered = text::to_lower(line);
    // "Главный Инженер" has two capitalised words and would pass the last test, so job words are
    // ruled out first.
    if (std::ranges::any_of(kJobWords, [&](std::string_view w) { return lowered.find(w) != std::string::npos; }))
        return false;
    return std::ranges::all_of(words, is_name_word);
}

std::string org_from_domain(std::string_view address) {
    const std::size_t at = address.rfind('@');
    const std::string_view domain = at == std::string_view::npos ? address : address.substr(at + 1);
    if (domain.empty() || std::ranges::find(kPublicMailDomains, domain) != kPublicMailDomains.end()) return {};
    return std::string(domain);
}

}  // namespace vrk::mail
