/*
 * Handlers that pass the page's requests on to the store and hand back its results. Those that
 * need the current time read the clock here and pass it down, so the store functions get it as an
 * argument. A change to the send-later queue is announced only after the store has accepted it.
 * The signature commands, whether they read or change, each answer with a list of signatures.
 * Setting the sender name is the one coroutine, because it goes on to a chat push after its store
 * write.
 */
#include "app/commands/writing_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chats/chat_profiles.hpp"
#include "app/shell/app_state.hpp"
#include "app/store_jobs/listing_jobs.hpp"
#include "app/store_jobs/writing_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/outgoing/drafts.hpp"
#include "core/mail/outgoing/drafts_list.hpp"
#include "core/mail/outgoing/scheduled_items.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

// The send-later queue is shown beside the proposals, which this event refreshes.
void queue_changed(shell::AppHandle& app) {
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
}

// ---- drafts ------------------------------------------------------------------

Result<std::vector<mail::DraftRow>> drafts(shell::AppState& state) {
    return jobs::drafts_job(state.store());
}

// The id goes on as it came, present or not, and the upsert settles which row is written; the
// number returned is the upsert's own.
Result<std::int64_t> save_draft(shell::AppState& state, std::optional<std::int64_t> id,
                                std::optional<std::string> account_id, std::string mode,
                                std::optional<std::int64_t> source_id, std::string payload,
                                std::string subject, std::string recipients) {
    // Filled by position, so the order must follow the fields of DraftContent. Subject and
    // recipients are both strings, and swapping them would still compile.
    const mail::DraftContent content{
        std::move(account_id), std::move(mode),    source_id,
        std::move(payload),    std::move(subject), std::move(recipients)};
    return mail::upsert_draft(state.store(), id, content, time::unix_seconds_now());
}

Status delete_draft(shell::AppState& state, std::int64_t id) {
    return mail::delete_draft(state.store(), id);
}

// Unlike delete_draft, this hands over the current time along with the id.
Status trash_draft(shell::AppState& state, std::int64_t id) {
    return mail::delete_draft_to_trash(state.store(), id, time::unix_seconds_now());
}

// ---- the send-later queue ----------------------------------------------------

Result<std::int64_t> schedule_send(shell::AppHandle& app, shell::AppState& state,
                                   std::string account_id, mail::Outgoing out,
                                   std::int64_t send_at) {
    // A failure returns from here, so the page is not told to refresh for a letter that was never
    // queued.
    VRK_TRY_ASSIGN(auto id, jobs::schedule_send_job(state.store(), account_id, out, send_at,
                                                    time::unix_seconds_now()));
    queue_changed(app);
    return id;
}

// The new time is passed on as given, without the current time beside it, so this handler makes no
// check of its own that it lies ahead.
Status reschedule(shell::AppHandle& app, shell::AppState& state, std::int64_t id,
                  std::int64_t send_at) {
    VRK_TRY(mail::reschedule_send(state.store(), id, send_at));
    queue_changed(app);
    return {};
}

// Answers with the letter taken off the queue, in the same type schedule_send accepts, so the
// caller has its content in hand.
Result<mail::Outgoing> cancel_scheduled(shell::AppHandle& app, shell::AppState& state,
                                        std::int64_t id) {
    VRK_TRY_ASSIGN(auto letter, jobs::cancel_scheduled_job(state.store(), id));
    queue_changed(app);
    return letter;
}

Result<std::vector<mail::ScheduledItem>> list_scheduled(shell::AppState& state) {
    // The job gets the current time along with the store; its letters then become page items one
    // for one, in the order it gave them.
    VRK_TRY_ASSIGN(auto queued, jobs::scheduled_job(state.store(), time::unix_seconds_now()));
    std::vector<mail::ScheduledItem> items;
    items.reserve(queued.size());
    for (const auto& letter : queued) items.push_back(mail::scheduled_item(letter));
    return items;
}

// ---- signatures --------------------------------------------------------------

Result<std::vector<mail::Signature>> signatures(shell::AppState& state) {
    return jobs::signatures_job(state.store());
}

Result<std::vector<mail::Signature>> save_signature(shell::AppState& state,
                                                    mail::Signature signature) {
    return jobs::save_signature_job(state.store(), signature, time::unix_seconds_now());
}

Result<std::vector<mail::Signature>> delete_signature(shell::AppState& state, std::int64_t id) {
    return jobs::delete_signature_job(state.store(), id, time::unix_seconds_now());
}

// The id may be absent, and that is passed on as it is rather than refused here.
Result<std::vector<mail::Signature>> set_default_signature(shell::AppState& state,
                                                           std::optional<std::int64_t> id) {
    return jobs::default_signature_job(state.store(), id);
}

// ---- sender name -------------------------------------------------------------

// The chat push is waited for, but its outcome never reaches the answer.
boost::asio::awaitable<Status> set_sender_name(shell::AppHandle& app, shell::AppState& state,
                                               std::string account_id, std::string name) {
    // The store write blocks, so it is moved to the pool. The lambda may hold references because
    // the coroutine frame keeps both strings alive until the wait is over.
    auto stored = co_await app.runtime().run_blocking([&state, &account_id, &name] {
        return mail::set_sender_name(state.store(), account_id, name);
    });
    // When the name could not be stored, the push is skipped and the store's error is the answer.
    if (!stored) co_return std::move(stored).error();
    // The push gets the account but not the new name, so the write has to come first. The account
    // id can be moved now because the lambda that referred to it has finished.
    co_await chats::push_chat_display_name(app, std::move(account_id));
    co_return Status{};
}

}  // namespace

// Each key list follows its handler's parameters, leaving out app and state; a handler with no
// other parameters has no keys.
void register_writing_commands(CommandTable& table) {
    table.async<"drafts">(drafts);
    table.async<"save_draft", "id", "accountId", "mode", "sourceId", "payload", "subject",
                "recipients">(save_draft);
    table.async<"delete_draft", "id">(delete_draft);
    table.async<"trash_draft", "id">(trash_draft);

    table.async<"schedule_send", "accountId", "out", "sendAt">(schedule_send);
    table.async<"reschedule", "id", "sendAt">(reschedule);
    table.async<"cancel_scheduled", "id">(cancel_scheduled);
    table.async<"list_scheduled">(list_scheduled);

    table.async<"signatures">(signatures);
    table.async<"save_signature", "signature">(save_signature);
    table.async<"delete_signature", "id">(delete_signature);
    table.async<"set_default_signature", "id">(set_default_signature);

    table.async<"set_sender_name", "accountId", "name">(set_sender_name);
}

}  // namespace vrk::commands
