// The day briefing: one record of what the user's day looks like (letters that
// need the user, today's meetings, the week's deadlines and proposals, mail
// traffic of two weeks, the week ahead, Telegram chats waiting, a few counts),
// gathered from the store in one blocking job. Days and clock times are those
// of the fixed offset UTC+3, never the machine's zone. Wording the briefing for
// the user is the view's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/calendar/events_query.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/account_selection.hpp"
#include "core/mail/letters/mail_traffic.hpp"
#include "core/persons/reply_queue.hpp"
#include "core/proposals/open_proposals.hpp"
#include "core/proposals/tasks_list.hpp"
#include "core/telegram/chat_context.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::briefing {

inline constexpr std::int32_t kBriefingOffset = 10'800;

// An open task with the ids of the similar tasks of its kind folded into it,
// its own id first.
struct BriefDeadline {
    proposals::TaskDto task;
    std::vector<std::int64_t> group;
    bool operator==(const BriefDeadline&) const = default;
};

// One of the seven days from today: its day number at the offset, its
// meetings ("10:00 Планёрка", or the summary alone for a whole-day one) and
// its deadlines (task titles).
struct WeekDay {
    std::int64_t day = 0;
    std::vector<std::string> events;
    std::vector<std::string> deadlines;
    bool operator==(const WeekDay&) const = default;
};

struct BriefPayload {
    std::vector<persons::ReplyQueueItem> important;
    std::vector<calendar::CalendarEvent> events;
    std::vector<BriefDeadline> deadlines;
    std::uint64_t proposals = 0;
    std::int64_t unread = 0;
    std::vector<mail::DayTraffic> per_day;
    std::vector<mail::SenderCount> top_senders;
    std::uint64_t tasks_todo = 0;
    std::uint64_t tasks_waiting = 0;
    std::uint64_t tasks_done_week = 0;
    std::uint64_t events_week = 0;
    std::vector<proposals::ProposalDto> proposals_week;
    std::vector<WeekDay> week_ahead;
    std::vector<telegram::TgContextChat> telegram;
};

// The keys "important" … "telegram" in the field order above.
void write_json(json::Writer& w, const BriefPayload& payload);

// The day number of a moment at the briefing's offset (floor division).
std::int64_t briefing_day(std::int64_t unix_seconds);

// The briefing as of `now` for the chosen mailboxes (tasks without a mailbox
// belong to every choice; meetings are of every mailbox), with the given
// Telegram chats. Any failed store read fails the whole briefing.
Result<BriefPayload> build_day_briefing(store::Store& store, const mail::AccountSelection& accounts,
                                        std::vector<telegram::TgContextChat> chats, std::int64_t now);

}  // namespace vrk::briefing
