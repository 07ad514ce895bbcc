// Cheap sentence-level tests of a letter's own text, run before a letter goes to
// a language model or when the assistant needs the user's promises or a letter's
// open question: does it ask for something, does it name a coming commitment,
// what does the writer promise, what does it ask. Quoted reply lines ("> …")
// never count. Pure functions of the text (and of the clock where stated).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::proposals {

// Whether the letter asks for something: a payment notice anywhere, a request
// or a real question in a sentence, or a dated sentence (a date phrase, a clock
// time or a vague period) with a meeting, request, promise, deadline or time.
// Date phrases are read from today at UTC+3 of `now`; the form without `now`
// reads the system clock.
bool text_needs_action(std::string_view text, std::int64_t now);
bool text_needs_action(std::string_view text);

// Whether one sentence names a date that is today or later, read from the
// letter's own day ("завтра" in last Monday's letter is last Tuesday), together
// with a meeting, request, promise, deadline or time. Callers pass one `now` for
// a whole pass over many letters.
bool mentions_upcoming_commitment(std::string_view text, std::int64_t letter_date, std::int64_t now);

// The first three sentences that carry a first-person singular promise
// ("пришлю", "позвоню"), in text order.
std::vector<std::string> promise_sentences(std::string_view text);

// The first real question (a sentence of 12 characters or more ending in "?"),
// cut to 160 characters.
std::optional<std::string> first_question(std::string_view text);

// The first sentence with a request word, trimmed and cut to 160 characters.
std::optional<std::string> first_request_sentence(std::string_view text);

// What the letter asks of the reader in its own words, for a notice that has
// no model to ask: the first unquoted sentence of 8 characters or more with a
// request word, else the first with a "?"; white space collapsed, and a
// sentence over 200 characters cut to 199 and "…".
std::optional<std::string> request_sentence(std::string_view text);

// What an analysis report shows of the text's dates and requests, at most
// eight notes: a payment notice first, then per sentence its request words and
// one of its date (read from `base`'s Moscow day), clock time or vague period.
std::vector<std::string> date_reference_notes(std::string_view text, std::int64_t base);

}  // namespace vrk::proposals
