/*
 * Renders a thread as prompt text. For each letter, from the newest back, the quoted tail is
 * stripped, the body is cut to its limit and letter_block puts a header with ownership and
 * addressing marks above it; the blocks are then put out oldest first under the who-wrote-to-whom
 * table. The table and the headers both decide ownership through is_own_letter, so they agree on
 * which letters are the user's. The wording of the marks is quoted by the prompts in
 * writer_prompt.cpp and has to change together with them.
 */
#include "core/writer/thread_text.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/mail/analysis/letter_heuristics.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/greeting.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::writer {
namespace {

// Entries must be in lower case, since is_noreply lowers the address before comparing.
constexpr std::array<std::string_view, 17> kAutomaticLocalParts = {
    "noreply", "no-reply", "no_reply", "donotreply", "do-not-reply", "notification", "notifications", "notify",
    "mailer",  "robot",    "bounce",   "newsletter", "news",         "digest",       "alert",         "alerts",
    "auto",
};

// Either sign is enough: a letter sent from an address not listed in the identity still counts as
// the user's when the sender's name matches.
bool is_own_letter(const mail::MessageDetail& letter, const UserIdentity& identity) {
    return equals_any_ignore_case(identity.addrs, letter.summary.from_addr) ||
           is_mentioned_in(identity, letter.summary.from_name);
}

// An address is searched for anywhere in the line, so display names and brackets around it do not
// matter. Empty addresses are left out because an empty string is found in every line.
bool holds_an_address_of(std::string_view line, const UserIdentity& identity) {
    const std::string lowered = text::to_lower(line);
    return std::ranges::any_of(identity.addrs, [&](const std::string& address) {
        return !address.empty() && lowered.find(text::to_lower(address)) != std::string::npos;
    });
}

// "%d.%m.%Y %H:%M" in UTC on the proleptic Gregorian calendar; empty for a
// moment outside the years the calendar library represents.
std::string utc_date_time(std::int64_t unix_seconds) {
    using namespace std::chrono;
    constexpr std::int64_t kDay = 86'400;
    // Division in C++ rounds toward zero, so a moment before 1970 with a remainder needs one day
    // less. For -1 the quotient is 0 and the remainder negative, which gives day -1 and second
    // 86399, that is 31.12.1969 23:59.
    const std::int64_t days = unix_seconds / kDay - (unix_seconds % kDay < 0 ? 1 : 0);
    const std::int64_t in_day = unix_seconds - days * kDay;
    static const std::int64_t first = sys_days(year::min() / January / 1).time_since_epoch().count();
    static const std::int64_t last = sys_days(year::max() / December / 31).time_since_epoch().count();
    // The range is tested before the conversion, because year_month_day cannot hold a year beyond
    // the limits of std::chrono::year.
    if (days < first || days > last) return {};
    const year_month_day ymd{sys_days(std::chrono::days(days))};
    char out[40];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d %02d:%02d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), static_cast<int>(in_day / 3600),
                  static_cast<int>(in_day % 3600 / 60));
    return out;
}

// Expects a body already stripped and cut. The number is only printed; the answered letter is
// recognised by its summary id, not by its position.
std::string letter_block(const mail::MessageDetail& letter, std::size_t number, const std::string& body,
                         const UserIdentity& identity, std::optional<std::int64_t> answered) {
    // Ownership is settled first. The user's own letter gets no addressing or greeting check, so a
    // greeting in it to somebody else is not reported as a request to a third person.
    const bool own = is_own_letter(letter, identity);
    const bool is_answered = answered && *answered == letter.summary.id;
    std::string own_mark, addressing, answer_mark;
    if (own) {
        own_mark = " (это вы)";
        addressing = " · ВАШЕ письмо: просьбы в нём — к получателям, их выполнение вы ждёте";
        if (is_answered) answer_mark = " ← ВЫ ПИШЕТЕ ПРОДОЛЖЕНИЕ К ЭТОМУ СВОЕМУ ПИСЬМУ (просьбы в нём — ваши к другим)";
    } else {
        if (is_answered) answer_mark = " ← ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО";
        // The To line wins over the copy line: a user present in both is shown as addressed.
        if (holds_an_address_of(letter.to, identity)) addressing = " · адресовано вам";
        else if (holds_an_address_of(letter.cc, identity)) addressing = " · вы в копии";
        else addressing = " · не вам лично";
        // The greeting can contradict the address line, so its mark is added to the earlier one
        // instead of replacing it. A letter sent to the user may still open with another person's
        // name.
        switch (addressee_kind(identity, body)) {
            case AddresseeKind::User: addressing += " · в тексте обращение к вам по имени"; break;
            case AddresseeKind::Other: {
                std::string names;
                for (const auto& name : greeting_names(body)) names += (names.empty() ? "" : ", ") + name;
                addressing += " · В ТЕКСТЕ ОБРАЩЕНИЕ К «" + names + "» — это НЕ вы: просьбы в письме к нему, не к вам";
                break;
            }
            case AddresseeKind::General: break;
        }
    }
    return "--- Письмо [" + std::to_string(number) + "] от " + letter.summary.from_name + " <" +
           letter.summary.from_addr + ">" + own_mark + addressing + ", " + utc_date_time(letter.summary.date) +
           answer_mark + " ---\nКому: " + letter.to + "\nТема: " + letter.summary.subject + "\n\n" + body + "\n\n";
}

}  // namespace

std::string recipients_for_prompt(std::string_view list, const UserIdentity& identity) {
    std::string shown;
    std::size_t start = 0;
    // The missing last comma is replaced by the end of the list, and start then moves one past it,
    // which ends the loop. For "a, b" the pieces are "a" and " b". Pieces that yield no label
    // leave no separator behind.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (auto label = mail::recipient_label(list.substr(start, comma - start), identity.addrs)) {
            if (!shown.empty()) shown += ", ";
            shown += *label;
        }
        start = comma + 1;
    }
    return shown;
}

std::string who_wrote_to_whom_block(std::span<const mail::MessageDetail> letters, const UserIdentity& identity) {
    std::string block = "КТО КОМУ ПИСАЛ («вы» — пользователь):\n";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto& letter = letters[i];
        // The user's own letters show "вы" even when a sender name is present; the address is the
        // last resort for a sender without a name.
        const std::string sender = is_own_letter(letter, identity)       ? std::string("вы")
                                   : !letter.summary.from_name.empty() ? letter.summary.from_name
                                                                         : letter.summary.from_addr;
        const std::string to = recipients_for_prompt(letter.to, identity);
        const std::string cc = recipients_for_prompt(letter.cc, identity);
        block += "[" + std::to_string(i + 1) + "] " + sender + " → " + (to.empty() ? "—" : to) +
                 (cc.empty() ? "" : " (копия: " + cc + ")") + "\n";
    }
    block += "Просьба в письме «вы → …» — это то, что вы ждёте от получателей; просьба в письме «… → вы» — то, что ждут "
             "от вас.\n\n";
    return block;
}

bool is_noreply(std::string_view address) {
    const std::string lowered = text::to_lower(address);
    // Without an "@" the search gives npos, and the whole text is taken as the local part.
    const std::string_view local = std::string_view(lowered).substr(0, lowered.find('@'));
    for (std::string_view part : kAutomaticLocalParts) {
        if (local == part) return true;
        // A listed word must be followed by a separator to count as a prefix: "news-weekly"
        // matches, "newsman" does not. The check after the loop also finds "noreply" in the
        // middle, as in "team-noreply".
        if (local.starts_with(part) && local.size() > part.size() && std::string_view("-._").find(local[part.size()]) != std::string_view::npos)
            return true;
    }
    return local.find("noreply") != std::string_view::npos || local.find("no-reply") != std::string_view::npos;
}

std::string thread_prompt_text(std::span<const mail::MessageDetail> letters, const UserIdentity& identity,
                               std::optional<std::int64_t> answered) {
    // Built from the newest letter back, so the limit drops the oldest ones; the
    // running count keeps the whole walk linear in the thread's length.
    std::vector<std::string> blocks;
    std::size_t chars = 0;
    for (std::size_t i = letters.size(); i-- > 0;) {
        const auto& letter = letters[i];
        // Stripping comes before the cut, so quoted history does not use up the letter's share of
        // characters.
        const std::string body(text::prefix_chars(strip_quoted_tail(letter.body_text), kLetterBodyChars));
        std::string block = letter_block(letter, i + 1, body, identity, answered);
        const std::size_t block_chars = text::char_count(block);
        // The walk stops at the first block that does not fit, even if an older one is shorter, so
        // the numbers shown have no gaps. With blocks of 6,200 characters three make 18,600, and a
        // fourth would reach 24,800, over the limit of 24,000.
        if (chars + block_chars > kThreadBlocksChars) break;
        chars += block_chars;
        blocks.push_back(std::move(block));
    }
    // The table is not counted in the limit and also lists letters whose blocks were dropped.
    std::string out = letters.size() > 1 ? who_wrote_to_whom_block(letters, identity) : std::string();
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) out += *block;
    return out;
}

}  // namespace vrk::writer
