/*
 * Scans each letter with fixed patterns and gathers the finds into one list. Every find goes
 * through `push_fact_unique`, which merges equal facts across letters by kind and normalised
 * value, so the wording first met is the one shown. Within a letter, amounts must come before
 * phones, because the phone step drops matches that overlap an amount. A final stable sort groups
 * the list by kind. Match positions are byte offsets, while snippet lengths are counted in
 * characters.
 */
#include "core/facts/pattern_facts.hpp"

#include <algorithm>
#include <utility>

#include "core/json/writer.hpp"
#include "core/requisites/requisite_scan.hpp"
#include "core/text/pattern.hpp"
#include "core/text/unicode.hpp"

namespace vrk::facts {
namespace {

// Compiled once on first use and shared by every thread afterwards.
const text::Pattern& money_regex() {
    // The digit run may hold spaces and no-break spaces, so "1 250,50 руб." is one match: "1 250",
    // ",50", a space, "руб.". A currency or scale word must follow, or the number is no amount.
    static const text::Pattern p(
        R"((?i)\d[\d\s\x{00a0}]*(?:[.,]\d+)?\s?(?:₽|руб(?:\.|лей|ля|ль)?|р\.|тыс\.?\s?(?:₽|руб\.?)?|млн\.?\s?(?:₽|руб\.?)?|млрд\.?|\$|€|usd|eur))");
    return p;
}
const text::Pattern& percent_regex() {
    static const text::Pattern p(R"(\d+(?:[.,]\d+)?\s?%)");
    return p;
}
const text::Pattern& date_regex() {
    // Two shapes: digits with dots, as in "01.02.2025", or a day with a month's name and an
    // optional year, as in "5 марта 2025 г.". Only the shape is tested, not the calendar.
    static const text::Pattern p(
        R"((?i)\b\d{1,2}\.\d{1,2}\.\d{2,4}\b|\b\d{1,2}\s(?:января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря)(?:\s\d{4})?(?:\sг\.?)?)");
    return p;
}
// Anchored to the end of the text before a date: "до", "к", "срок…" and the
// rest mark that date as a deadline, even as the end of a longer word.
const text::Pattern& deadline_prefix_regex() {
    static const text::Pattern p(R"((?i)(до|не позднее|не позже|к|срок[а-я]*|дедлайн|until|by)\s*$)");
    return p;
}
const text::Pattern& phone_regex() {
    // "+7" or "8", then groups of 3, 3, 2 and 2 digits with optional spaces, hyphens and brackets
    // between them.
    static const text::Pattern p(R"((?:\+7|8)[\s(\-]*\d{3}[\s)\-]*\d{3}[\s\-]*\d{2}[\s\-]*\d{2})");
    return p;
}
const text::Pattern& rouble_regex() {
    // Has no case flag because `normalise_fact_value` lower-cases the text first.
    static const text::Pattern p(R"(руб(лей|ля|ль|\.)?|р\.)");
    return p;
}
const text::Pattern& white_space_run() {
    static const text::Pattern p(R"(\s+)");
    return p;
}

// A snippet is this many characters on each side of the match.
constexpr std::size_t kContextChars = 60;

int fact_kind_rank(std::string_view kind) {
    static constexpr std::pair<std::string_view, int> kRanks[] = {
        {"срок", 0}, {"сумма", 1}, {"счёт", 2}, {"ИНН", 3}, {"процент", 4}, {"дата", 5}, {"телефон", 6}};
    for (const auto& [name, rank] : kRanks)
        if (name == kind) return rank;
    // Higher than every listed rank, so an unlisted kind sorts last.
    return 9;
}

// Each run of the pattern's matches in `s` becomes `with`.
std::string replace_matches(std::string_view s, const text::Pattern& pattern, std::string_view with) {
    std::string out;
    // `kept` is the end of the previous match; the text between it and the next match is copied
    // unchanged.
    std::size_t kept = 0;
    for (const auto& m : pattern.all_matches(s)) {
        out.append(s.substr(kept, m.start() - kept));
        out.append(with);
        kept = m.end();
    }
    out.append(s.substr(kept));
    return out;
}

std::string last_chars(std::string_view s, std::size_t count) {
    const std::size_t total = text::char_count(s);
    if (total <= count) return std::string(s);
    // The byte size of the skipped prefix is where the tail begins, so the cut never splits a
    // UTF-8 character. With 100 characters and a count of 60, the first 40 are skipped.
    return std::string(s.substr(text::prefix_chars(s, total - count).size()));
}

std::string fact_context(std::string_view t, std::size_t start, std::size_t end) {
    const std::string x = last_chars(t.substr(0, start), kContextChars) + std::string(t.substr(start, end - start)) +
                          std::string(text::prefix_chars(t.substr(end), kContextChars));
    // Line breaks and repeated spaces collapse to one space, so the snippet reads as a single
    // line. The dots are added even where the snippet reaches the edge of the letter.
    return "…" + std::string(text::trim(replace_matches(x, white_space_run(), " "))) + "…";
}

// "100 руб." in letter 1 and "100 рублей" in letter 3 both normalise to "100₽", so they give one
// fact with the first wording and context and letters 1, 3.
void push_fact_unique(std::vector<PatternFact>& list, std::string kind, std::string value, std::string context,
                      std::int64_t letter) {
    const std::string key = normalise_fact_value(value);
    for (auto& fact : list) {
        if (fact.kind != kind || normalise_fact_value(fact.value) != key) continue;
        // A fact repeated inside one letter must not list that letter twice.
        if (std::ranges::find(fact.letters, letter) == fact.letters.end()) fact.letters.push_back(letter);
        return;
    }
    list.push_back({std::move(kind), std::move(value), std::move(context), {letter}});
}

// Trims the end alone, by finding where the trimmed view stops inside `s`; this works because
// `text::trim` returns a view into the same buffer. Blank text returns early, as there is no
// trimmed part to measure from.
std::string_view without_trailing_space(std::string_view s) {
    const std::string_view trimmed = text::trim(s);
    if (trimmed.empty()) return {};
    return s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool has_ascii_digit(std::string_view s) { return std::ranges::any_of(s, is_ascii_digit); }

}  // namespace

// The order matters: the rouble pattern expects lower case and no spaces. "1 250 Рублей" becomes
// "1 250 рублей", then "1250рублей", then "1250₽".
std::string normalise_fact_value(std::string_view value) {
    return replace_matches(text::remove_white_space(text::to_lower(value)), rouble_regex(), "₽");
}

std::vector<PatternFact> extract_facts(std::span<const std::string> texts) {
    std::vector<PatternFact> list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string_view t = texts[i];
        // Letters are numbered from 1, so the text at index 0 is letter 1.
        const auto n = static_cast<std::int64_t>(i + 1);
        auto push = [&](std::string kind, std::string_view value, std::string context) {
            push_fact_unique(list, std::move(kind), std::string(value), std::move(context), n);
        };
        auto matched = [&](const text::PatternMatch& m) { return t.substr(m.start(), m.end() - m.start()); };

        // Byte ranges of the accepted amounts in this letter, kept for the phone step below.
        std::vector<std::pair<std::size_t, std::size_t>> amounts;
        for (const auto& m : money_regex().all_matches(t)) {
            const std::string_view value = text::trim(matched(m));
            // Digits of other scripts alone make no amount the user can read as one.
            if (!has_ascii_digit(value)) continue;
            amounts.emplace_back(m.start(), m.end());
            push("сумма", value, fact_context(t, m.start(), m.end()));
        }
        for (const auto& m : percent_regex().all_matches(t))
            push("процент", matched(m), fact_context(t, m.start(), m.end()));
        for (const auto& m : date_regex().all_matches(t)) {
            // In "оплатить до 15 марта" the text before the date ends in "до", so the kind is
            // "срок"; in "встреча 15 марта" it is "дата". As the kind is part of a fact's
            // identity, one date can be listed under both.
            const bool deadline = deadline_prefix_regex().test(without_trailing_space(t.substr(0, m.start())));
            push(deadline ? "срок" : "дата", text::trim(matched(m)), fact_context(t, m.start(), m.end()));
        }
        for (const auto& r : requisites::extract_requisites(t)) {
            // Account and bank code form one value, so the same account with another code is a
            // separate fact.
            push("счёт", r.account + " · БИК " + r.bik, "");
            if (r.inn) push("ИНН", *r.inn, "");
        }
        for (const auto& m : phone_regex().all_matches(t)) {
            // Ranges are half-open: a phone at 10 to 21 doesn't overlap an amount that starts at
            // 21, but does overlap one that starts at 20.
            const bool inside_amount = std::ranges::any_of(
                amounts, [&](const auto& range) { return m.start() < range.second && range.first < m.end(); });
            // Eleven digits cut out of a longer number (an account, a taxpayer
            // number) are no phone number.
            const bool inside_number = (m.start() > 0 && is_ascii_digit(t[m.start() - 1])) ||
                                       (m.end() < t.size() && is_ascii_digit(t[m.end()]));
            if (!inside_amount && !inside_number) push("телефон", matched(m), fact_context(t, m.start(), m.end()));
        }
    }
    // Must be stable, since facts of equal rank have to keep the order in which they were found.
    std::ranges::stable_sort(list, {}, [](const PatternFact& f) { return fact_kind_rank(f.kind); });
    return list;
}

void write_json(json::Writer& w, const PatternFact& fact) {
    w.begin_object()
        .field("kind", fact.kind)
        .field("value", fact.value)
        .field("context", fact.context)
        .field("letters", fact.letters)
        .end_object();
}

}  // namespace vrk::facts
