/*
 * Gathers from the store what three assistant tools answer with: a letter's thread with the user's
 * identity, the open commitments, and a brief of the day. Each function hands a single job to
 * shell::run_blocking, and all its reads happen there. Mailbox data is held to the
 * AccountSelection either by the query or by a filter after the read; a read added here needs one
 * of the two.
 */
#include "app/store_jobs/assistant_tool_jobs.hpp"

#include <algorithm>

#include "app/shell/store_jobs.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/time/unix_time.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::store_jobs {

namespace asio = boost::asio;

namespace {

mail::MessageQuery selection_query(const AccountSelection& selection) {
    mail::MessageQuery query;
    query.account_ids = selection;
    return query;
}

}  // namespace

asio::awaitable<Result<LettersWithIdentity>> read_thread_job(shell::Runtime& runtime, StoreHandle store,
                                                            AccountSelection selection, std::int64_t letter_id) {
    // This is a plain function, not a coroutine, so its parameters are gone once the awaitable is
    // returned. The job therefore owns its store handle, selection and id; captured by reference
    // they would dangle.
    return shell::run_blocking(runtime, [store, selection = std::move(selection),
                                         letter_id]() -> Result<LettersWithIdentity> {
        VRK_TRY_ASSIGN(auto letter, mail::message_detail(*store, letter_id));
        // The letter's mailbox is known only once the letter is read, so the check comes after
        // that read but before the thread is gathered.
        if (!mail::account_selected(selection, letter.summary.account_id)) return CoreError::other(kOutsideSelection);
        VRK_TRY_ASSIGN(auto letters, thread_or_letter(*store, std::move(letter)));
        VRK_TRY_ASSIGN(auto identity, persons::user_identity(*store));
        return LettersWithIdentity{std::move(letters), std::move(identity)};
    });
}

asio::awaitable<Result<Commitments>> commitments_job(shell::Runtime& runtime, StoreHandle store,
                                                    AccountSelection selection, std::int64_t since) {
    return shell::run_blocking(runtime, [store, selection = std::move(selection), since]() -> Result<Commitments> {
        Commitments out;
        VRK_TRY_ASSIGN(auto tasks, proposals::list_tasks(*store));
        for (auto& task : tasks)
            if (task.status == "open" && task.kind == "todo" && proposals::task_selected(selection, task))
                out.open_tasks.push_back(std::move(task));
        // The listing knows nothing of the selection, so mailbox and kind are filtered here; the
        // brief below counts new proposals of whatever kind.
        VRK_TRY_ASSIGN(auto waiting, proposals::list_open_proposals(*store, "new", time::unix_seconds_now()));
        for (auto& proposal : waiting)
            if ((proposal.kind == "request" || proposal.kind == "promise_mine") &&
                mail::account_selected(selection, proposal.account_id))
                out.proposals_pending.push_back(std::move(proposal));

        auto query = selection_query(selection);
        query.folder = "sent";
        query.limit = kSentLettersExamined;
        VRK_TRY_ASSIGN(auto sent, mail::query_messages(*store, query));
        for (auto& letter : sent.items) {
            if (out.promises_in_sent.size() >= kPromisesCollected) break;
            // Skipped rather than ending the loop, so nothing depends on the order of the list.
            // Letters that are too old still use up the kSentLettersExamined limit, as the query
            // is not given the date.
            if (letter.date < since) continue;
            // One unreadable letter is passed over instead of costing the user the whole answer.
            auto detail = mail::message_detail(*store, letter.id);
            if (!detail) continue;
            // Quoted text is cut first: a promise in it may be the correspondent's, not the
            // user's.
            auto promises = proposals::promise_sentences(writer::strip_quoted_tail(detail->body_text));
            if (promises.empty()) continue;
            out.promises_in_sent.push_back({std::move(letter), detail->to, std::move(promises)});
        }
        return out;
    });
}

asio::awaitable<Result<DayBrief>> brief_tool_job(shell::Runtime& runtime, StoreHandle store,
                                                AccountSelection selection, std::int64_t now) {
    return shell::run_blocking(runtime, [store, selection = std::move(selection), now]() -> Result<DayBrief> {
        DayBrief out;
        auto query = selection_query(selection);
        query.folder = "inbox";
        query.filter = mail::Filter::Unread;
        query.threads = true;
        query.limit = kUnreadThreadsInBrief;
        VRK_TRY_ASSIGN(auto unread, mail::query_messages(*store, query));
        out.unread_latest = std::move(unread.items);
        // The query's own total, because the items stop at kUnreadThreadsInBrief.
        out.unread_total = unread.total;
        VRK_TRY_ASSIGN(auto waiting, proposals::list_open_proposals(*store, "new", now));
        out.proposals_waiting = std::count_if(waiting.begin(), waiting.end(), [&](const auto& p) {
            return mail::account_selected(selection, p.account_id);
        });
        VRK_TRY_ASSIGN(auto tasks, proposals::list_tasks(*store));
        // There is no lower bound, so overdue tasks are in: one due at now - 5 is taken, one due
        // exactly at now + kBriefSpan is not, and one without a deadline never is.
        for (auto& task : tasks)
            if (task.status == "open" && task.due && *task.due < now + kBriefSpan && proposals::task_selected(selection, task))
                out.tasks_due_or_overdue.push_back(std::move(task));
        VRK_TRY_ASSIGN(out.events_next_24h, calendar::events_in_range(*store, now, now + kBriefSpan, selection));
        return out;
    });
}

}  // namespace vrk::store_jobs
