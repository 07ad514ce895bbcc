/*
 * Checks the items a model drew from a thread against the letters themselves and corrects them one
 * by one. For each item the date is settled first, from the quote before the model's field, and
 * with it the due moment; then the letter the item belongs to is found, and its sender and
 * recipients decide whether the kind is right and who owes what. A doubtful item is kept but gets
 * a skip_reason, and later checks overwrite the reason of earlier ones. The items share just the
 * searchable copies of the user's own letters.
 */
#include "core/writer/plan_annotation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "core/proposals/date_phrase.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/text/similarity.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"
#include "core/writer/writer_prompt.hpp"

namespace vrk::writer {
namespace {

using proposals::CalendarDate;

// Three hours in seconds, applied to every date alike; there is no daylight saving in the
// calculation.
constexpr std::int64_t kMoscowOffset = 10'800;
// Times of day, in seconds after midnight, for items that name a date but no usable time: a
// meeting is put at 10:00, the rest at 18:00.
constexpr std::int64_t kEveningTime = 18 * 3600;
constexpr std::int64_t kMeetingTime = 10 * 3600;
// A meeting an hour ago may still be running; a request or a bill is still
// worth offering a few days after its date.
constexpr std::int64_t kGrace = 3'600;
// Three days: 3 * 86'400 seconds.
constexpr std::int64_t kLongGrace = 259'200;
// Longer quotes are found among the user's letters by their first characters;
// short ones would match by chance.
constexpr std::size_t kQuoteKeyChars = 60;
// Counted after the quote has gone through alnum_lower, not on the quote as written.
constexpr std::size_t kMinQuoteKeyChars = 15;

// Matched as whole lower-cased words, so each form and each «ё»/«е» spelling that should count
// needs its own entry.
constexpr std::array<std::string_view, 9> kRequestWords = {
    "ждём", "ждем", "прошу", "просим", "просьба", "просьбу", "просили", "предлагаем", "рассчитываем",
};

// Words ending like first-person plural verbs that are not verbs.
constexpr std::array<std::string_view, 43> kPromiseStopWords = {
    "ним",    "всем",   "нем",    "нём",     "этим",    "тем",     "чем",     "затем",   "совсем",
    "причем", "причём", "другим", "каким",   "своим",   "своем",   "своём",   "нашим",   "нашем",
    "вашим",  "вашем",  "самим",  "одним",   "всеми",   "твоим",   "моим",    "моем",    "моём",
    "которым", "котором", "таким", "таком",  "этом",    "том",     "всём",    "всем",    "ними",
    "нам",    "вам",    "сроком", "имеем",   "считаем", "понимаем", "думаем",
};

constexpr std::array<std::string_view, 5> kChecklistMarks = {"☐", "□", "[ ]", "- [ ]", "▢"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& list) {
    return std::ranges::find(list, word) != list.end();
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool blank(std::string_view s) { return text::trim(s).empty(); }

// Digits only, between `min` and `max` of them, as a number.
std::optional<int> number_field(std::string_view& s, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    // The callers allow at most 5 digits, so value stays below 100'000 and cannot overflow an int.
    int value = 0;
    while (n < s.size() && n < max && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    // On failure s is left untouched; digits are removed only once there are enough of them.
    if (n < min) return std::nullopt;
    s.remove_prefix(n);
    return value;
}

bool take(std::string_view& s, char c) {
    if (!s.starts_with(c)) return false;
    s.remove_prefix(1);
    return true;
}

// "YYYY-MM-DD" (month and day of one or two digits), a real calendar day.
std::optional<CalendarDate> model_date(std::string_view s) {
    s = text::trim(s);
    const auto y = number_field(s, 1, 5);
    if (!y || !take(s, '-')) return std::nullopt;
    const auto m = number_field(s, 1, 2);
    if (!m || !take(s, '-')) return std::nullopt;
    const auto d = number_field(s, 1, 2);
    // Text left after the day rejects the whole value, so «2025-03-05T10:00» gives no date rather
    // than a half-read one.
    if (!d || !s.empty()) return std::nullopt;
    const CalendarDate date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                            std::chrono::day(static_cast<unsigned>(*d))};
    // Catches days that fit the pattern but not the calendar, such as 2025-02-30.
    if (!date.ok()) return std::nullopt;
    return date;
}

// "HH:MM" as seconds after midnight.
std::optional<std::int64_t> model_time(std::string_view s) {
    s = text::trim(s);
    const auto h = number_field(s, 1, 2);
    if (!h || !take(s, ':')) return std::nullopt;
    const auto m = number_field(s, 1, 2);
    // «24:00» and «9:05 утра» are refused, the second for its trailing text; «9:05» gives 9 * 3600
    // + 5 * 60 = 32'700.
    if (!m || !s.empty() || *h > 23 || *m > 59) return std::nullopt;
    return *h * 3600 + *m * 60;
}

std::string shown_date(CalendarDate date) {
    char out[32];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return out;
}

// Moscow clocks run ahead of UTC, so the offset is subtracted: 10:00 on 2 January 1970 is 86'400 +
// 36'000 - 10'800 = 111'600.
std::int64_t moscow_moment(CalendarDate date, std::int64_t time_of_day) {
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86'400 + time_of_day - kMoscowOffset;
}

// Wider than is_mentioned_in: the user's organisation counts as him too. It is used for the
// responsible party in with, while quotes are tested for the user himself.
bool names_user(const UserIdentity& identity, std::string_view text) {
    return is_mentioned_in(identity, text) || name_in_text(identity, text);
}

// The template must contain "{}", as the positions on both sides are computed from it. Only the
// first one is filled, and braces inside arg stay as they are.
std::string filled(std::string_view tmpl, std::string_view arg) {
    const std::size_t at = tmpl.find("{}");
    return std::string(tmpl.substr(0, at)) + std::string(arg) + std::string(tmpl.substr(at + 2));
}

// The user's own letters in matching form, made once for all items.
class OwnLetterKeys {
public:
    // Keeps a view only, so the letters must outlive this object.
    explicit OwnLetterKeys(std::span<const LetterContext> letters) : letters_(letters) {}

    // The index of the first own letter whose text holds the key.
    std::optional<std::size_t> find(std::string_view key) {
        // Built on the first search, so a plan without long enough quotes costs nothing. keys_ has
        // one slot per letter to keep the indexes equal; slots of other people's letters stay
        // empty and are passed over below.
        if (keys_.empty()) {
            keys_.resize(letters_.size());
            for (std::size_t i = 0; i < letters_.size(); ++i)
                if (letters_[i].mine) keys_[i] = text::alnum_lower(letters_[i].body);
        }
        for (std::size_t i = 0; i < letters_.size(); ++i)
            if (letters_[i].mine && contains(keys_[i], key)) return i;
        return std::nullopt;
    }

private:
    std::span<const LetterContext> letters_;
    std::vector<std::string> keys_;
};

// The order of the steps matters: the due moment and its grace depend on the kind the model gave,
// while the later part may rewrite that kind. own_letters is shared by the items of one call and
// must be built over the same letters, because its result is used as an index into them.
PlanLine annotate(PlanItem item, std::span<const LetterContext> letters, const UserIdentity& identity,
                  std::int64_t now, OwnLetterKeys& own_letters) {
    PlanLine line;
    line.letter = item.letter;
    line.title = std::move(item.title);
    line.kind = std::move(item.kind);
    line.quote = item.quote.value_or("");
    line.with = item.with.value_or("");
    // These are references into line, so a change to kind or with below is a change to the result.
    const std::string& quote = line.quote;
    std::string& kind = line.kind;
    std::string& with = line.with;
    auto note = [&](std::string text) { line.notes.push_back(std::move(text)); };

    // Letter numbers count from 1. A number of 0 or beyond the thread is not used for lookup,
    // though line.letter still carries it.
    const bool numbered = item.letter && *item.letter >= 1 && *item.letter <= letters.size();
    // The day from which the quote's date phrase is read: the named letter's, else the last
    // letter's, else now.
    const std::int64_t reference = numbered ? letters[*item.letter - 1].date : !letters.empty() ? letters.back().date : now;

    // The date: the quote says what was agreed; the model may have misread it.
    std::optional<CalendarDate> date = model_date(item.date);
    if (const auto quoted = proposals::parse_date_phrase_at(quote, reference)) {
        const auto all = proposals::due_date_from_phrase(quote, reference);
        // The model's date stands if it equals the quote's or is among the dates the phrase can
        // yield. Otherwise, or if the model gave no readable date, the quote wins and the note
        // shows what the model had written.
        if (!date || (*date != *quoted && std::ranges::find(all, *date) == all.end())) {
            note("дата взята из цитаты: " + shown_date(*quoted) + " (модель указала " +
                 (date ? shown_date(*date) : item.date) + ")");
            date = quoted;
        }
    }
    const std::optional<std::int64_t> time = item.time ? model_time(*item.time) : std::nullopt;

    const bool request_like = kind == "request" || proposals::billing_notice_regex().test(line.title + " " + quote);
    const std::int64_t grace = request_like ? kLongGrace : kGrace;
    if (date) {
        line.due = moscow_moment(*date, time ? *time : kind == "meeting" ? kMeetingTime : kEveningTime);
        line.own_due = true;
        // With an hour's grace a meeting at 10:00 is still offered at 11:00 and dropped after
        // that; a request due at 18:00 on the 5th stays until 18:00 on the 8th.
        if (line.due < now - grace) line.skip_reason = "дата уже прошла";
    } else if ((kind == "request" || kind == "promise_mine" || kind == "promise_theirs") && reference != 0) {
        line.due = reference;
        line.own_due = false;
    } else {
        line.skip_reason = "нет даты";
        line.due = 0;
        line.own_due = kind == "meeting" || kind == "deadline";
    }
    // A time of day means nothing beside a borrowed date, so such an item does not count as timed.
    line.timed = time && line.own_due;

    // The letter the item belongs to: where the user's own words hold the quote,
    // else the letter the model named.
    const LetterContext* letter = nullptr;
    bool from_own = false;
    // The quote takes the same form as the letters' keys, or the two could not match. A quote of
    // 200 characters is sought by its first 60, so a slip later in it does no harm.
    const std::string key(text::prefix_chars(text::alnum_lower(quote), kQuoteKeyChars));
    if (text::char_count(key) >= kMinQuoteKeyChars) {
        if (auto found = own_letters.find(key)) {
            letter = &letters[*found];
            from_own = true;
        }
    }
    // letter can still be null after this, so code below checks it before use. from_own is set
    // only together with a letter, which is why branches under from_own may use letter without a
    // check.
    if (!letter && numbered) {
        letter = &letters[*item.letter - 1];
        from_own = letter->mine;
    }

    // flag lets an item through to the checklist and responsible-party test at the end.
    bool flag = false;
    bool settle_promise = false;  // whether a "promise_theirs" may still turn out to be the user's
    const std::string_view unquoted = text::trim_start(quote);
    // Comes before the request branch so that «мы сделаем» in the user's own letter is not taken
    // for something he asks of others. A quote with a request word is no promise by this test and
    // goes on to the branches below.
    if (from_own && (kind == "request" || kind == "promise_theirs") && looks_like_our_promise(quote)) {
        kind = "promise_mine";
        with.clear();
        note("в вашем письме — «мы сделаем»: это ваше обещание");
        flag = true;
    } else if (kind == "request") {
        // Each of these checks may replace the reason set before it, including the one about the
        // date, so the last that applies is the one shown.
        if (letter && letter->automatic) line.skip_reason = "автоматическое письмо сервиса — не просьба человека";
        if (contains(quote, "](http") || unquoted.starts_with("http")) line.skip_reason = "ссылка из письма, а не просьба";
        if (!from_own)
            if (auto other = addressed_name(quote, identity))
                line.skip_reason = filled("просьба обращена к «{}», не к вам", *other);
        if (!from_own && !is_mentioned_in(identity, quote) && letter && letter->addressed_to_others)
            line.skip_reason = filled("просьба обращена к «{}», не к вам", letter->addressees);
        flag = true;
        if (from_own) {
            kind = "promise_theirs";
            // The user cannot owe the answer to his own request, so a missing name or his own
            // gives way to the letter's recipients.
            if (blank(with) || is_mentioned_in(identity, with)) with = letter->to_names;
            note("просьба в вашем письме — это вы просите других: «жду от»");
            settle_promise = true;
        } else if (letter && !is_mentioned_in(identity, quote)) {
            // A colleague's request to outsiders is the user's side asking. Without outside
            // recipients or a request word the item remains a request.
            if (letter->same_side && has_request_word(quote) && !blank(letter->outside_to)) {
                kind = "promise_theirs";
                with = letter->outside_to;
                note("просит ваша сторона — вы ждёте от адресатов");
                settle_promise = true;
            } else if (!letter->to_me && !letter->same_side) {
                line.skip_reason = "просьба не к вам — вы в копии";
            }
        }
    } else if (kind == "deadline" || kind == "promise_mine") {
        flag = true;
    } else if (kind == "promise_theirs") {
        // The request has to come from somebody else's letter, and with must not name the user; if
        // it does, settle_promise turns the item into his own promise below.
        if (!from_own && proposals::request_words_regex().test(quote) && !names_user(identity, with)) {
            kind = "request";
            note("в цитате просьба к вам — «вас просят»");
            flag = true;
        } else {
            settle_promise = true;
        }
    }

    if (settle_promise) {
        // A settled promise skips the last test, which would otherwise add a second note to an
        // item whose debtor is already known. If with names the user, it becomes his promise, and
        // that test leaves promise_mine alone.
        flag = false;
        if (kind == "promise_theirs" && !blank(with) && names_user(identity, with)) {
            kind = "promise_mine";
            note(filled("«{}» — это вы: «вы обещали»", with));
            flag = true;
        }
    }

    if (flag) {
        // Marks are looked for at the start of the quote only, after leading blanks. An item that
        // does not mention the user goes to the person in with; «другой» appears in the note only,
        // and with stays blank.
        const bool checklist = std::ranges::any_of(kChecklistMarks, [&](std::string_view m) { return unquoted.starts_with(m); });
        if (checklist && !is_mentioned_in(identity, quote) && kind != "promise_mine") {
            kind = "promise_theirs";
            note(filled("пункт чек-листа без вас — ответственный {}: «жду от»", blank(with) ? "другой" : with));
        } else if (kind == "deadline" && !blank(with) && !names_user(identity, with)) {
            kind = "promise_theirs";
            note(filled("ответственный — {}, не вы: «жду от»", with));
        }
    }
    return line;
}

}  // namespace

std::vector<PlanLine> annotate_plan_items(std::vector<PlanItem> items, std::span<const LetterContext> letters,
                                          const UserIdentity& identity, std::int64_t now) {
    // Made once, outside the loop, so the user's letters are converted a single time however many
    // items there are.
    OwnLetterKeys own_letters(letters);
    std::vector<PlanLine> lines;
    lines.reserve(items.size());
    for (auto& item : items) lines.push_back(annotate(std::move(item), letters, identity, now, own_letters));
    return lines;
}

bool has_request_word(std::string_view text) {
    const std::string lowered = text::to_lower(text);
    return std::ranges::any_of(text::split_words_all(lowered), [](const std::string& w) { return is_one_of(w, kRequestWords); });
}

bool looks_like_our_promise(std::string_view text) {
    if (has_request_word(text)) return false;
    const std::string lowered = text::to_lower(text);
    std::vector<std::string> words;
    for (const auto& w : text::split_words_all(lowered)) {
        words.push_back(w);
        // Ten words bound the search for «я», so one deep inside a long quote proves nothing.
        if (words.size() == 10) break;
    }
    if (words.empty()) return false;
    if (words.front() == "я") return true;
    // The next word must be longer than 3 characters: «завтра я пришлю» counts, «если я не» does
    // not.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "я" && text::char_count(words[i + 1]) > 3) return true;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, words.size()); ++i) {
        const std::string& w = words[i];
        // «сделаем» has 7 characters, ends in «ем» and counts; «совсем» has the same ending and is
        // long enough, but the stop list holds it back.
        if (text::char_count(w) >= 5 && !is_one_of(w, kPromiseStopWords) &&
            (w.ends_with("им") || w.ends_with("ем") || w.ends_with("ём")))
            return true;
    }
    return false;
}

}  // namespace vrk::writer
