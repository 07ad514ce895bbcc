/*
 * Walks a thread from its newest letter backwards and puts each letter from someone else through a
 * chain of checks, the first failing check ending that letter with a note that says why. The
 * checks share one body with the quoted tail cut off, so an old quote below the answer is not
 * taken for a new request. A letter that passes becomes a proposal with its title, quote and
 * possible due time, and its note stays empty until reply_outcome_note words it from the store's
 * decision. Nothing is kept between calls, and the current time comes in as a parameter.
 */
#include "core/proposals/reply_requests.hpp"

#include <algorithm>
#include <chrono>

#include "core/mail/parse/letter_class.hpp"
#include "core/proposals/date_phrase.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/proposals/save_outcome_label.hpp"
#include "core/text/replace.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/greeting.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/quoted_tail.hpp"
#include "core/writer/thread_text.hpp"
#include "core/writer/writer_prompt.hpp"

namespace vrk::proposals {
namespace {

// Four letters from others cover a burst of replies; an older request has
// been seen by the user anyway.
constexpr int kMaxOtherLetters = 4;
// The user's name counts as a personal address only near the greeting.
constexpr std::size_t kHeadChars = 80;
// Enough of a sentence to recognise a quote by, while a difference further on does not prevent the
// match.
constexpr std::size_t kQuoteKeyChars = 60;
constexpr std::size_t kTitleRequestChars = 70;
constexpr std::size_t kShortestNameWord = 3;
constexpr std::int64_t kMoscowOffset = 10'800;
constexpr std::int64_t kEveningSeconds = 18 * 3600;
// A reply asked for a few days ago is still worth a dated reminder.
constexpr std::int64_t kOldestDue = 3 * 86'400;

// The trailing + takes a whole chain such as "Re: Fwd: Ответ: " in one match, so a single erase in
// reply_title clears it. The pattern is static and is built once, on first use.
const text::Pattern& subject_prefix() {
    static const text::Pattern pattern(R"((?i)^((re|fw|fwd|ответ|на):\s*)+)");
    return pattern;
}

// Either sign is enough: the address equals one of the user's, or the sender name mentions him.
// The second covers a letter the user sent from an address that his identity does not list.
bool is_own(const mail::MessageDetail& letter, const persons::UserIdentity& identity) {
    return writer::equals_any_ignore_case(identity.addrs, letter.summary.from_addr) ||
           writer::is_mentioned_in(identity, letter.summary.from_name);
}

// The words are lower-cased because is_personal looks for them in a lower-cased head. Words under
// three characters are dropped: the search is by substring, and two letters would turn up inside
// unrelated words. Duplicates between the two sources do no harm there.
std::vector<std::string> user_name_words(const persons::UserIdentity& identity) {
    std::vector<std::string> words;
    auto add = [&](std::string_view word) {
        std::string lower = text::to_lower(word);
        if (text::char_count(lower) >= kShortestNameWord) words.push_back(std::move(lower));
    };
    for (const auto& name : identity.names)
        for (const auto word : text::white_space_pieces(name)) add(word);
    for (const auto& word : writer::name_words(identity)) add(word);
    return words;
}

// Two independent signs, tried in turn: one of the user's name words in the lower-cased opening of
// the body, or the user as the sole addressee. With no name words and no addresses in the identity
// the answer is false.
bool is_personal(const mail::MessageDetail& letter, std::string_view head, std::span<const std::string> name_words,
                 const persons::UserIdentity& identity) {
    for (const auto& word : name_words)
        if (head.find(word) != std::string_view::npos) return true;
    int with_at = 0;
    std::string_view rest = letter.to;
    while (true) {
        const std::size_t comma = std::min(rest.find(','), rest.size());
        if (rest.substr(0, comma).find('@') != std::string_view::npos) ++with_at;
        if (comma == rest.size()) break;
        rest.remove_prefix(comma + 1);
    }
    if (with_at != 1) return false;
    const std::string to = text::to_lower(letter.to);
    return std::ranges::any_of(identity.addrs, [&](const std::string& address) {
        // An empty address must be skipped, because find("") succeeds in any string and would make
        // every single-addressee letter personal.
        return !address.empty() && to.find(text::to_lower(address)) != std::string::npos;
    });
}

// A billing notice in the body overrides the calendar signs, so such a letter goes on to the later
// checks. It does not override a no-reply sender, which is a service notice in either case.
bool is_service_notice(const mail::MessageDetail& letter, std::string_view body) {
    const std::string whole = letter.summary.from_name + "\n" + letter.summary.subject + "\n" + std::string(body);
    return (mail::is_calendar_letter(whole) && !billing_notice_regex().test(body)) ||
           writer::is_noreply(letter.summary.from_addr);
}

// Compares letters and digits in lower case, so line wrapping, quote marks and punctuation do not
// hide a match. The user's letters are searched across the whole thread, including those older
// than where the walk stops, and with their own quoted tails removed: otherwise a request he
// merely quoted back would count as his words.
bool quotes_own_letter(std::string_view request, std::span<const mail::MessageDetail> thread,
                       const persons::UserIdentity& identity) {
    const std::string key(text::prefix_chars(text::alnum_lower(request), kQuoteKeyChars));
    // A request without letters or digits gives an empty key, which would be found in each of the
    // user's letters.
    if (key.empty()) return false;
    return std::ranges::any_of(thread, [&](const mail::MessageDetail& letter) {
        return is_own(letter, identity) &&
               text::alnum_lower(writer::strip_quoted_tail(letter.body_text)).find(key) != std::string::npos;
    });
}

// Shortens the sentence for the title alone; the proposal's quote keeps the full text. "Пришлите,
// пожалуйста, отчёт." becomes "Пришлите, отчёт" at most 70 characters long, counted in characters
// because a Cyrillic letter takes two bytes.
std::string short_request(std::string_view request) {
    while (!request.empty() && (request.back() == '.' || request.back() == '!' || request.back() == '?'))
        request.remove_suffix(1);
    std::string cut = text::replace_all(request, ", пожалуйста", "");
    cut = text::replace_all(cut, "пожалуйста, ", "");
    return std::string(text::prefix_chars(cut, kTitleRequestChars));
}

// For sender "Иван", request "Пришлите отчёт." and subject "Re: Отчёт" the title is "Ответить
// Иван: Пришлите отчёт — «Отчёт»". The subject is trimmed first because the prefix pattern is
// anchored at its start. A subject that is nothing but prefixes leaves no subject part.
std::string reply_title(std::string_view sender_word, std::string_view request, std::string_view subject) {
    std::string clean(text::trim(subject));
    if (auto prefix = subject_prefix().first_match(clean)) clean.erase(0, prefix->end());
    const std::string head = sender_word.empty() ? "Ответить" : "Ответить " + std::string(sender_word);
    std::string title = head + ": " + short_request(request);
    if (!clean.empty()) title += " — «" + clean + "»";
    return title;
}

// The start is the letter's own date unless the request names a usable day. That phrase is read
// relative to the letter's date, not to now, so "tomorrow" in an old letter means the day after it
// was written.
LetterFind reply_find(const mail::MessageDetail& letter, std::string title, const std::string& request,
                      std::int64_t now) {
    LetterFind find{.message_id = letter.summary.id,
                    .kind = "request",
                    .title = std::move(title),
                    .quote = request,
                    .start = letter.summary.date,
                    .has_time = false,
                    .who = letter.summary.from_name,
                    .dated = false};
    if (const auto day = parse_date_phrase_at(request, letter.summary.date)) {
        const std::int64_t days = std::chrono::sys_days{*day}.time_since_epoch().count();
        // Due at 18:00 Moscow time on the named day: 64,800 - 10,800 = 54,000 seconds after UTC
        // midnight, which is 15:00 UTC.
        const std::int64_t due = days * 86'400 + kEveningSeconds - kMoscowOffset;
        // A day too far back leaves the proposal in place but undated, starting at the letter's
        // date.
        if (due >= now - kOldestDue) {
            find.start = due;
            find.dated = true;
        }
    }
    return find;
}

}  // namespace

std::vector<ReplyStep> reply_request_walk(std::span<const mail::MessageDetail> thread,
                                          const persons::UserIdentity& identity, std::int64_t now) {
    const std::vector<std::string> name_words = user_name_words(identity);
    std::vector<ReplyStep> steps;
    int others = 0;
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        const mail::MessageDetail& letter = *it;
        // This test comes before the counter, so the user's own letter ends the walk without using
        // up one of the four places. The note differs by whether any letter from others came after
        // it.
        if (is_own(letter, identity)) {
            steps.push_back({.note = others == 0 ? "последнее письмо — ваше: просьб к вам после него нет"
                                                 : "дальше — ваш ответ, раньше не смотрим"});
            break;
        }
        // The fifth letter from others ends the walk without a step of its own.
        if (++others > kMaxOtherLetters) break;
        const std::string body = writer::strip_quoted_tail(letter.body_text);
        const std::string head = text::to_lower(text::prefix_chars(body, kHeadChars));
        const bool personal = is_personal(letter, head, name_words, identity);

        ReplyStep step;
        const auto words = text::white_space_pieces(letter.summary.from_name);
        std::string sender_word;
        // The first word of the sender name goes into the label and the title. When the name is
        // empty or starts with an address, the label falls back to the letter's id and the title
        // says just "Ответить".
        if (!words.empty() && words.front().find('@') == std::string_view::npos) {
            sender_word = std::string(words.front());
            step.label = "письмо от " + sender_word;
        } else {
            step.label = "письмо [" + std::to_string(letter.summary.id) + "]";
        }
        // Moves the step away, so each call has to be followed by `continue`; going on would work
        // with an emptied step.
        auto noted = [&](std::string text) {
            step.note = step.label + ": " + text;
            steps.push_back(std::move(step));
        };

        if (is_service_notice(letter, body)) {
            noted("уведомление сервиса — пропускаем");
            continue;
        }
        // A greeting to someone else outweighs the signs in is_personal, so it is tested first: a
        // sole addressee is still passed over when the letter greets another person.
        if (writer::addressee_kind(identity, body) == writer::AddresseeKind::Other) {
            std::string names;
            for (const auto& name : writer::greeting_names(body)) names += (names.empty() ? "" : ", ") + name;
            noted("письмо обращено к «" + names + "», не к вам");
            continue;
        }
        if (!personal) {
            noted("не обращено к вам лично (нет вашего имени в начале, вы не единственный адресат)");
            continue;
        }
        // A sentence that asks for something wins over a question, even when the question stands
        // earlier in the body.
        auto request = first_request_sentence(body);
        if (!request) request = first_question(body);
        if (!request) {
            noted("обращено к вам, но просьбы или вопроса нет");
            continue;
        }
        // Set before the remaining checks, so steps dropped by them also carry the sentence they
        // were dropped for.
        step.request = *request;
        const auto has_link = [&](std::string_view marker) { return request->find(marker) != std::string::npos; };
        if (has_link("](http") || has_link("http://") || has_link("https://")) {
            noted("«" + *request + "» — ссылка, а не просьба");
            continue;
        }
        // The greeting check above looks at the body as a whole; this one catches a letter to
        // several people in which this very sentence names another person.
        if (auto name = writer::addressed_name(*request, identity)) {
            noted("«" + *request + "» — обращено к «" + *name + "», не к вам");
            continue;
        }
        if (quotes_own_letter(*request, thread, identity)) {
            noted("«" + *request + "» — это цитата вашего письма, пропускаем");
            continue;
        }
        step.proposal = reply_find(letter, reply_title(sender_word, *request, letter.summary.subject), *request, now);
        steps.push_back(std::move(step));
    }
    return steps;
}

// Meant for steps that hold a proposal, whose label and request are both filled. An outcome other
// than Saved is worded with its status label as the reason.
std::string reply_outcome_note(const ReplyStep& step, const ProposalSaveOutcome& outcome) {
    if (outcome.kind == ProposalSaveOutcome::Kind::Saved)
        return step.label + ": добавлено «вас просят» — «" + step.request + "»";
    return step.label + ": просьба «" + step.request + "» не добавлена: " + proposal_status_label(outcome);
}

}  // namespace vrk::proposals
