/*
 * Picks the parts of one letter out of a parsed FETCH response and converts its date text to Unix
 * seconds. fetched_letter first checks the shape of the response, then walks its list as name and
 * value pairs, filling only the fields that arrived. The date stays as text there;
 * internal_date_seconds parses it separately, moving a position through the string and giving 0 as
 * soon as something does not fit.
 */
#include "core/mail/imap/fetch_response.hpp"

#include <array>
#include <chrono>

#include "core/text/ascii_case.hpp"

namespace vrk::mail::imap {
namespace {

// BODY[] or BODY[]<origin>: the whole letter's section, not a part of it; or
// RFC822, the older name some servers answer with for the whole letter.
bool is_whole_body(std::string_view name) {
    if (text::equal_ignoring_ascii_case(name, "RFC822")) return true;
    // "BODY[]<0>" passes because '<' stands at position 6, while "BODY[TEXT]" already fails on the
    // first six characters.
    if (name.size() < 6 || !text::equal_ignoring_ascii_case(name.substr(0, 6), "BODY[]")) return false;
    return name.size() == 6 || name[6] == '<';
}

// Reads exactly `count` digits at `at`.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count) {
    // Running past the end counts as a failure, which lets the date parser ask for digits without
    // checking the length first.
    if (at + count > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

}  // namespace

bool FetchedLetter::has_flag(std::string_view flag) const {
    for (const auto& own : flags)
        if (text::equal_ignoring_ascii_case(own, flag)) return true;
    return false;
}

std::optional<FetchedLetter> fetched_letter(Response&& response) {
    auto& data = response.data;
    // The expected data is three values: the message number, the word FETCH and the list of items.
    if (response.kind != ResponseKind::Untagged || response.condition != Condition::None || data.size() != 3 ||
        !data[1].is_atom("FETCH") || data[2].kind != Value::Kind::List)
        return std::nullopt;
    auto& items = data[2].items;
    FetchedLetter letter;
    // Names stand at even positions and values at odd ones. A last name without a value is not
    // read.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const Value& name = items[i];
        Value& value = items[i + 1];
        if (name.kind != Value::Kind::Atom) return std::nullopt;  // the pairs are out of step
        if (name.is_atom("UID")) {
            letter.uid = value.number();
        } else if (name.is_atom("FLAGS")) {
            for (const auto& flag : value.items)
                if (flag.kind == Value::Kind::Atom) letter.flags.push_back(flag.text);
        } else if (name.is_atom("INTERNALDATE")) {
            if (const auto text = value.string_like()) letter.internal_date = std::string(*text);
        } else if (name.is_atom("RFC822.SIZE")) {
            // This is the size the server reports, which can exceed the body's length when only a
            // part was asked for.
            letter.size = value.number();
        } else if (is_whole_body(name.text) && value.kind == Value::Kind::String) {
            // A value that is not a string, such as NIL, leaves body unset, which differs from an
            // empty letter.
            letter.body = std::move(value.text);
        }
    }
    return letter;
}

std::int64_t internal_date_seconds(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // The day has one or two digits.
    const std::size_t day_length = s.size() > 1 && s[1] == '-' ? 1 : 2;
    const auto day = digits(s, 0, day_length);
    std::size_t at = day_length;
    if (!day || at >= s.size() || s[at] != '-') return 0;
    ++at;
    // Guarantees three letters and the dash after them, so the month can be cut out below.
    if (at + 4 > s.size() || s[at + 3] != '-') return 0;
    unsigned month = 0;
    for (unsigned m = 0; m < 12; ++m)
        if (text::equal_ignoring_ascii_case(s.substr(at, 3), kMonths[m])) month = m + 1;
    if (month == 0) return 0;
    at += 4;
    const auto year = digits(s, at, 4);
    if (!year || at + 4 >= s.size() || s[at + 4] != ' ') return 0;
    at += 5;
    const auto hour = digits(s, at, 2);
    const auto minute = digits(s, at + 3, 2);
    const auto second = digits(s, at + 6, 2);
    // The digit checks come first: once the seconds have been read, both colon positions are known
    // to lie inside the text.
    if (!hour || !minute || !second || s[at + 2] != ':' || s[at + 5] != ':') return 0;
    at += 8;
    // Exactly six characters must remain, a space, a sign and four digits, so trailing text is
    // refused.
    if (at + 6 != s.size() || s[at] != ' ' || (s[at + 1] != '+' && s[at + 1] != '-')) return 0;
    const auto zone_hours = digits(s, at + 2, 2);
    const auto zone_minutes = digits(s, at + 4, 2);
    if (!zone_hours || !zone_minutes || *zone_minutes > 59) return 0;

    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{month},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Rejects days the month does not have, such as 30 February. Second 60 is let through for leap
    // seconds.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return 0;
    // For "17-Jul-1996 02:44:25 -0700" the offset is -25200, and subracting it moves the time
    // forward to 09:44:25 UTC, giving 837596665.
    const std::int64_t offset = (*zone_hours * 3600 + *zone_minutes * 60) * (s[at + 1] == '-' ? -1 : 1);
    const std::int64_t local = std::int64_t{std::chrono::sys_days(date).time_since_epoch().count()} * 86400 +
                               *hour * 3600 + *minute * 60 + *second;
    return local - offset;
}

}  // namespace vrk::mail::imap
