// The Russian-language patterns that read requests, promises, meetings,
// deadlines, clock times, vague periods and date phrases in letter text. Each is
// compiled on its first use and then shared read-only by every thread; what a
// match means to a caller is told where the caller tests it.
#pragma once

#include "core/text/pattern.hpp"

namespace vrk::proposals {

// Payment, debt, suspension and subscription notices of billing robots.
const text::Pattern& billing_notice_regex();
// Requests and imperatives ("пришлите", "просьба", "ждём от вас").
const text::Pattern& request_words_regex();
// Words that begin with a meeting stem (встреч…, созвон…, переговор…).
const text::Pattern& meeting_words_regex();
// First-person singular promises ("пришлю", "позвоню").
const text::Pattern& promise_singular_regex();
// First-person plural promises ("пришлём", "сделаем").
const text::Pattern& promise_plural_regex();
// A text that ends in a deadline word ("до", "не позднее", "крайний срок").
const text::Pattern& deadline_prefix_regex2();
// A clock time ("в 9.00", "14:30"); groups 1–2 or 3–4 hold hours and minutes.
const text::Pattern& time_regex();
// Vague periods ("в конце месяца", "через 3 дня", "в марте").
const text::Pattern& vague_period_regex();
// A day and a genitive month name: group 1 day, 2 month, 3 optional year.
const text::Pattern& month_date_regex();
// A full numeric date (groups 1–3: day, month, year) or a day and month after a
// preposition such as "до" or "к" (groups 4–5).
const text::Pattern& short_date_regex();
// "сегодня", "завтра" or "послезавтра" as a whole word (group 1).
const text::Pattern& relative_day_regex();
// A weekday after "в", "во", "к", "до" or "на" (group 1).
const text::Pattern& weekday_regex();

}  // namespace vrk::proposals
