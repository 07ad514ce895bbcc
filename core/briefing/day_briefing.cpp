/*
 * Gathers the briefing through a series of store reads, shapes the rows into one payload and
 * writes that payload as JSON. The bounds for events, deadlines, finished tasks and weekly
 * proposals are all derived from the start of today at the fixed offset, so these parts agree on
 * where a day begins. The pass over the tasks must precede the deadlines and the weekly proposals,
 * because both work from the open tasks it collects. The week-ahead slots are created once and
 * then filled by events and by deadlines in turn.
 */
#include "core/briefing/day_briefing.hpp"

#include <algorithm>
#include <cstdio>

#include "core/calendar/event_rows.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/text/similarity.hpp"
#include "core/time/local_day.hpp"

namespace vrk::briefing {

namespace {

using time::kDaySeconds;
// Also the number of week_ahead slots, so it bounds each index into them.
constexpr std::int64_t kWeekDays = 7;
constexpr std::int64_t kWeekSeconds = kWeekDays * kDaySeconds;
// The important letters: those of the last three days that score as needing
// the user, no more than a glance takes in.
constexpr std::int64_t kImportantDays = 3;
constexpr std::int32_t kImportantScore = 5;
constexpr std::size_t kImportantLetters = 8;
constexpr std::int64_t kTrafficDays = 14;
constexpr std::size_t kTopSenders = 15;

// Writes keys only; the caller opens and closes the letter's object around it.
void write_members(json::Writer& w, const persons::ReplyQueueItem& letter) {
    mail::write_summary_members(w, letter.summary);
    w.field("score", letter.score).field("reasons", letter.reasons);
}

// "09:30" at the briefing's offset.
std::string clock_text(std::int64_t unix_seconds) {
    // Counts from the midnight of the moment's own day, so the result stays within 0–1439. 23400
    // (06:30 UTC) lies 34200 seconds after that midnight, which is 570 minutes, shown as "09:30".
    const std::int64_t minutes =
        (unix_seconds - time::local_day_start(briefing_day(unix_seconds), kBriefingOffset)) / 60;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return text;
}

std::string week_event_text(const calendar::Event& event) {
    return event.all_day ? event.summary : clock_text(event.start) + " " + event.summary;
}

// Takes tasks due before `until`, which is itself excluded. There is no lower bound, so overdue
// tasks are included.
std::vector<BriefDeadline> deadlines_of(const std::vector<proposals::TaskDto>& open_tasks, std::int64_t until) {
    // These pointers refer into open_tasks; tasks are copied only when they become entries.
    std::vector<const proposals::TaskDto*> due;
    for (const auto& task : open_tasks)
        if (task.due && *task.due < until) due.push_back(&task);
    // Sorting before folding makes the earliest task of a group the one shown; tasks with equal
    // due times keep their listed order.
    std::ranges::stable_sort(due, [](const auto* a, const auto* b) { return *a->due < *b->due; });
    std::vector<BriefDeadline> entries;
    for (const auto* task : due) {
        // A task is compared with the shown task of each entry, not with those already folded in,
        // and joins the first match. Tasks 4 and 9 of one kind with overlapping titles give one
        // entry with the group {4, 9}.
        auto similar = std::ranges::find_if(entries, [&](const BriefDeadline& entry) {
            return entry.task.kind == task->kind && text::word_overlap(entry.task.title, task->title);
        });
        if (similar != entries.end())
            similar->group.push_back(task->id);
        else
            entries.push_back({*task, {task->id}});
    }
    return entries;
}

// Unlike the folding of deadlines, this compares titles alone, whatever the task's kind.
bool overlaps_a_task(const proposals::ProposalDto& proposal, const std::vector<proposals::TaskDto>& open_tasks) {
    return std::ranges::any_of(open_tasks, [&](const auto& task) { return text::word_overlap(task.title, proposal.title); });
}

}  // namespace

void write_json(json::Writer& w, const BriefDeadline& deadline) {
    w.begin_object();
    proposals::write_task_members(w, deadline.task);
    w.field("group", deadline.group).end_object();
}

void write_json(json::Writer& w, const WeekDay& day) {
    w.begin_object().field("day", day.day).field("events", day.events).field("deadlines", day.deadlines).end_object();
}

void write_json(json::Writer& w, const BriefPayload& p) {
    w.begin_object().key("important").begin_array();
    for (const auto& letter : p.important) {
        w.begin_object();
        write_members(w, letter);
        w.end_object();
    }
    w.end_array();
    w.field("events", p.events)
        .field("deadlines", p.deadlines)
        .field("proposals", p.proposals)
        .field("unread", p.unread)
        .field("perDay", p.per_day)
        .field("topSenders", p.top_senders)
        .field("tasksTodo", p.tasks_todo)
        .field("tasksWaiting", p.tasks_waiting)
        .field("tasksDoneWeek", p.tasks_done_week)
        .field("eventsWeek", p.events_week)
        .field("proposalsWeek", p.proposals_week)
        .field("weekAhead", p.week_ahead)
        .key("telegram")
        .begin_array();
    for (const auto& chat : p.telegram)
        w.begin_object()
            .field("chatId", chat.chat_id)
            .field("title", chat.title)
            .field("kind", chat.kind)
            .field("unread", chat.unread)
            .field("lastText", chat.last_text)
            .field("lastTs", chat.last_ts)
            .end_object();
    w.end_array().end_object();
}

std::int64_t briefing_day(std::int64_t unix_seconds) { return time::local_day(unix_seconds, kBriefingOffset); }

Result<BriefPayload> build_day_briefing(store::Store& store, const mail::AccountSelection& accounts,
                                        std::vector<telegram::TgContextChat> chats, std::int64_t now) {
    BriefPayload p;
    const std::int64_t today = briefing_day(now);
    const std::int64_t day_start = time::local_day_start(today, kBriefingOffset);
    // An exclusive bound: the week is today and the six days after it.
    const std::int64_t week_end = day_start + kWeekSeconds;

    VRK_TRY_ASSIGN(auto queue, persons::reply_queue(store, kImportantDays, kImportantScore, now));
    for (auto& letter : queue) {
        // The limit counts letters already accepted, so letters of mailboxes not chosen take up no
        // places.
        if (p.important.size() == kImportantLetters) break;
        if (mail::account_selected(accounts, letter.summary.account_id)) p.important.push_back(std::move(letter));
    }

    VRK_TRY_ASSIGN(auto week_events, calendar::calendar_items(store, day_start, week_end, std::nullopt));
    // Counts every event the query returned, including those still running from earlier days.
    p.events_week = week_events.size();
    p.week_ahead.reserve(kWeekDays);
    // Slot i stands for day today + i, which lets both loops below find a slot by subtracting
    // `today`. All the slots must exist before then.
    for (std::int64_t i = 0; i < kWeekDays; ++i) p.week_ahead.push_back({today + i, {}, {}});
    for (const auto& item : week_events) {
        // Only the upper edge is tested, so an event that began earlier and is in the week's
        // result is also listed for today.
        if (item.event.start < day_start + kDaySeconds) p.events.push_back(item);
        // A meeting that began before today and still runs belongs to today.
        const auto index = std::max<std::int64_t>(0, briefing_day(item.event.start) - today);
        if (index < kWeekDays) p.week_ahead[static_cast<std::size_t>(index)].events.push_back(week_event_text(item.event));
    }

    VRK_TRY_ASSIGN(const auto tasks, proposals::list_tasks(store));
    std::vector<proposals::TaskDto> open_tasks;
    for (const auto& task : tasks) {
        if (!proposals::task_selected(accounts, task)) continue;
        // Open tasks of other kinds raise neither counter but still go on to the deadlines and the
        // proposal check.
        if (task.status == "open") {
            if (task.kind == "todo") ++p.tasks_todo;
            if (task.kind == "waiting") ++p.tasks_waiting;
            open_tasks.push_back(task);
        } else if (task.status == "done" && task.done_at && *task.done_at > day_start - kWeekSeconds) {
            // The window covers today so far and the seven full days before it, not the last 168
            // hours.
            ++p.tasks_done_week;
        }
    }
    p.deadlines = deadlines_of(open_tasks, week_end);
    for (const auto& entry : p.deadlines) {
        // The due time is set here, because deadlines_of takes only tasks that have one. An
        // overdue task gets a negative index, such as -1 for yesterday, so it stays in the
        // deadlines but appears on no day of the week ahead.
        const auto index = briefing_day(*entry.task.due) - today;
        if (index >= 0 && index < kWeekDays)
            p.week_ahead[static_cast<std::size_t>(index)].deadlines.push_back(entry.task.title);
    }

    VRK_TRY_ASSIGN(auto fresh, proposals::list_open_proposals(store, "new", now));
    // The total is taken before the filter below, so it covers all mailboxes and undated proposals
    // and can exceed the size of proposals_week.
    p.proposals = fresh.size();
    for (auto& proposal : fresh) {
        // Meeting proposals are left out, as are those whose title overlaps an open task, so the
        // same matter is not shown as both task and proposal. A start before today does not
        // exclude a proposal.
        if (!mail::account_selected(accounts, proposal.account_id) || !proposal.dated || proposal.kind == "meeting" ||
            proposal.start >= week_end || overlaps_a_task(proposal, open_tasks))
            continue;
        p.proposals_week.push_back(std::move(proposal));
    }

    VRK_TRY_ASSIGN(const auto mailboxes, mail::list_accounts(store));
    for (const auto& mailbox : mailboxes)
        if (mail::account_selected(accounts, mailbox.id)) p.unread += mailbox.unread;
    VRK_TRY_ASSIGN(auto traffic, mail::mail_traffic(store, accounts, today, kTrafficDays, kBriefingOffset, kTopSenders));
    p.per_day = std::move(traffic.per_day);
    p.top_senders = std::move(traffic.top_senders);

    p.telegram = std::move(chats);
    return p;
}

}  // namespace vrk::briefing
