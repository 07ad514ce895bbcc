// The blocking jobs behind three tools of the assistant: a letter's whole
// thread, the user's commitments and a brief of the coming day. Each reads the
// store, keeps what the user's choice of mailboxes allows and hands back plain
// records; turning them into the tool's answer is the assistant's. A selection
// that is absent or empty means every mailbox; ids compare exactly.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store_jobs/context_jobs.hpp"
#include "core/calendar/events_query.hpp"
#include "core/mail/accounts/account_selection.hpp"
#include "core/mail/letters/message_summary.hpp"
#include "core/proposals/open_proposals.hpp"
#include "core/proposals/tasks_list.hpp"

namespace vrk::store_jobs {

using mail::AccountSelection;

// The refusal of a letter outside the selected mailboxes.
inline constexpr const char* kOutsideSelection = "письмо из другого ящика — вне выбранных";

// Sent letters examined and promises collected: enough for the model to see
// what the user owes lately without reading a whole mailbox.
inline constexpr std::int64_t kSentLettersExamined = 200;
inline constexpr std::size_t kPromisesCollected = 25;
inline constexpr std::int64_t kUnreadThreadsInBrief = 15;
inline constexpr std::int64_t kBriefSpan = 86'400;

struct SentPromise {
    mail::MessageSummary letter;
    std::string to;
    std::vector<std::string> promises;  // 1 to 3 sentences
};

struct Commitments {
    std::vector<proposals::TaskDto> open_tasks;
    std::vector<proposals::ProposalDto> proposals_pending;
    std::vector<SentPromise> promises_in_sent;
};

struct DayBrief {
    std::vector<mail::MessageSummary> unread_latest;
    std::int64_t unread_total = 0;
    std::int64_t proposals_waiting = 0;
    std::vector<proposals::TaskDto> tasks_due_or_overdue;
    std::vector<calendar::CalendarEvent> events_next_24h;
};

boost::asio::awaitable<Result<LettersWithIdentity>> read_thread_job(shell::Runtime& runtime, StoreHandle store,
                                                                   AccountSelection selection, std::int64_t letter_id);

// Open to-dos, requests and own promises waiting for a decision, and the
// promises in letters the user sent since `since`.
boost::asio::awaitable<Result<Commitments>> commitments_job(shell::Runtime& runtime, StoreHandle store,
                                                           AccountSelection selection, std::int64_t since);

// Unread threads, waiting proposals, tasks due before now + one day (overdue
// ones included) and the events of the next day.
boost::asio::awaitable<Result<DayBrief>> brief_tool_job(shell::Runtime& runtime, StoreHandle store,
                                                       AccountSelection selection, std::int64_t now);

}  // namespace vrk::store_jobs
