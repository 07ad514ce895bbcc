// The walks over sentences stop at the first decisive match: these tests run
// over every candidate letter of a year, so the whole-text payment test comes
// before any splitting and every pattern is compiled only once.
#include "core/proposals/letter_requests.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/proposals/date_phrase.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::proposals {
namespace {

constexpr std::size_t kMinQuestionChars = 12;
constexpr std::size_t kQuestionCutChars = 160;
constexpr std::size_t kMaxPromises = 3;
constexpr std::size_t kMaxDateNotes = 8;
constexpr std::size_t kNoteSentenceChars = 60;
constexpr std::size_t kMinRequestChars = 8;
constexpr std::size_t kRequestCutChars = 200;

// split_sentences strips leading white space, so looking at the first byte is enough.
bool is_quoted(std::string_view sentence) { return !sentence.empty() && sentence.front() == '>'; }

// The length keeps out short courtesies: "Как дела?" has 9 characters and fails, "Когда ждать?"
// has exactly 12 and passes.
bool is_real_question(std::string_view sentence) {
    const std::string_view trimmed = text::trim(sentence);
    return !trimmed.empty() && trimmed.back() == '?' && text::char_count(sentence) >= kMinQuestionChars;
}

// A clock time counts as an action word here and as a date in is_dated, so "Начало в 14:30"
// satisfies both by itself.
bool has_action_word(std::string_view sentence) {
    return meeting_words_regex().test(sentence) || request_words_regex().test(sentence) ||
           promise_singular_regex().test(sentence) || promise_plural_regex().test(sentence) ||
           deadline_prefix_regex2().test(sentence) || time_regex().test(sentence);
}

// Asks only whether a day is named, not whether it is still ahead. A date that does not resolve
// can still pass through a clock time or a vague period.
bool is_dated(std::string_view sentence, CalendarDate today) {
    return parse_date_phrase(sentence, today).has_value() || time_regex().test(sentence) ||
           vague_period_regex().test(sentence);
}

}  // namespace

bool text_needs_action(std::string_view text, std::int64_t now) {
    // Runs over the whole text, quoted lines included, and settles the answer before anything is
    // split.
    if (billing_notice_regex().test(text)) return true;
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence)) continue;
        if (request_words_regex().test(sentence) || is_real_question(sentence)) return true;
    }
    const CalendarDate today = calendar_day_utc3(now);
    // A second walk, so that no date is parsed until every sentence has failed the cheaper request
    // and question tests. Date and action word must stand in the same sentence.
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence)) continue;
        if (is_dated(sentence, today) && has_action_word(sentence)) return true;
    }
    return false;
}

bool text_needs_action(std::string_view text) {
    return text_needs_action(text, time::unix_seconds_now());
}

bool mentions_upcoming_commitment(std::string_view text, std::int64_t letter_date, std::int64_t now) {
    const CalendarDate letter_day = calendar_day_utc3(letter_date);
    const std::chrono::sys_days today{calendar_day_utc3(now)};
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence)) continue;
        // The phrase is read from the letter's day but compared with today. In a letter of Monday,
        // 2 June 2025, "созвон завтра" is 3 June: it counts on 3 June and no longer on 4 June.
        // Only the first date phrase of a sentence is looked at, and a clock time without a date
        // is not enough.
        const auto phrase = parse_date_phrase(sentence, letter_day);
        if (phrase && std::chrono::sys_days{phrase->date} >= today && has_action_word(sentence)) return true;
    }
    return false;
}

std::vector<std::string> promise_sentences(std::string_view text) {
    std::vector<std::string> promises;
    for (auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence) || !promise_singular_regex().test(sentence)) continue;
        // The sentences belong to this loop alone, so the string is moved out rather than copied.
        promises.push_back(std::move(sentence));
        if (promises.size() == kMaxPromises) break;
    }
    return promises;
}

std::optional<std::string> first_question(std::string_view text) {
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence) || !is_real_question(sentence)) continue;
        // The cut comes after the question test, so a question over 160 characters comes back
        // without its "?".
        return std::string(text::prefix_chars(text::trim(sentence), kQuestionCutChars));
    }
    return std::nullopt;
}

std::optional<std::string> first_request_sentence(std::string_view text) {
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence) || !request_words_regex().test(sentence)) continue;
        return std::string(text::prefix_chars(text::trim(sentence), kQuestionCutChars));
    }
    return std::nullopt;
}

std::optional<std::string> request_sentence(std::string_view text) {
    std::optional<std::string> request;
    std::optional<std::string> question;
    for (const auto& sentence : split_sentences(text)) {
        if (is_quoted(sentence) || text::char_count(sentence) < kMinRequestChars) continue;
        if (request_words_regex().test(sentence)) {
            // A request word ends the search even when a question was found earlier: the question
            // is used only if the whole text holds no request.
            request = sentence;
            break;
        }
        if (!question && sentence.find('?') != std::string::npos) question = sentence;
    }
    auto found = request ? std::move(request) : std::move(question);
    if (!found) return std::nullopt;
    // The sentences come with their white space already collapsed.
    if (text::char_count(*found) > kRequestCutChars)
        *found = std::string(text::prefix_chars(*found, kRequestCutChars - 1)) + "…";
    return found;
}

std::vector<std::string> date_reference_notes(std::string_view text, std::int64_t base) {
    std::vector<std::string> notes;
    // This note takes one of the eight places.
    if (billing_notice_regex().test(text)) notes.emplace_back("деньги: оплата / окончание периода / отключение");
    const CalendarDate day = calendar_day_utc3(base);
    for (const auto& sentence : split_sentences(text)) {
        // Tested once per sentence, while a sentence can add two notes: seven may grow to nine,
        // which the resize after the loop cuts back to eight.
        if (notes.size() >= kMaxDateNotes) break;
        if (is_quoted(sentence)) continue;
        // Group 0 is the whole match, so it is present whenever the pattern matched.
        if (const auto request = request_words_regex().first_match(sentence))
            notes.push_back("просьба: «" + std::string(*request->group(sentence, 0)) + "»");
        const std::string head(text::prefix_chars(sentence, kNoteSentenceChars));
        // One note at most from this chain, the most exact kind first: "до 15.03 в 14:30" is
        // reported as a date only.
        if (const auto phrase = parse_date_phrase(sentence, day)) {
            const auto& d = phrase->date;
            notes.push_back(fmt::format("дата: {:02}.{:02}.{:04} в «{}»", static_cast<unsigned>(d.day()),
                                        static_cast<unsigned>(d.month()), static_cast<int>(d.year()), head));
        } else if (time_regex().test(sentence)) {
            notes.push_back("время в «" + head + "»");
        } else if (vague_period_regex().test(sentence)) {
            notes.push_back("размытый срок в «" + head + "»");
        }
    }
    if (notes.size() > kMaxDateNotes) notes.resize(kMaxDateNotes);
    return notes;
}

}  // namespace vrk::proposals
