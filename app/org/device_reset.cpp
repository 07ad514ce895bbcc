/*
 * Resets the device in one coroutine, going from what can be retried per mailbox to the final wipe
 * of the store. The account list has to be read first, because the later steps remove the records
 * it comes from. Failures of a single purge are tolerated, while a failed wipe is returned and
 * suppresses both events.
 */
#include "app/org/device_reset.hpp"

#include "app/accounts/purge_account.hpp"
#include "app/chats/chat_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::org {

namespace asio = boost::asio;

asio::awaitable<Status> reset_device(const shell::AppHandle& app, shell::AppState& state, bool forget_server) {
    auto read = [](store::Store& store) { return mail::list_accounts(store); };
    auto mailboxes = co_await shell::with_store(app.runtime(), state, std::move(read));
    if (!mailboxes) co_return std::move(mailboxes).error();

    for (const auto& account : *mailboxes) {
        auto forgotten = co_await accounts::purge_account(app, account.id);
        if (!forgotten)
            log::module_logger("vrk_lib")->warn("сброс: ящик {}: {}", account.id, forgotten.error().text());
    }
    // Without a chat state this step is skipped. The reference capture of `forget_server` holds
    // because the coroutine waits for the job.
    if (auto* chat_state = app.managed().find<chats::ChatState>())
        (void)co_await shell::run_blocking(app.runtime(), [&] { chat_state->reset(forget_server); });

    auto wipe = [](store::Store& store) { return store.wipe_local_data(); };
    auto wiped = co_await shell::with_store(app.runtime(), state, std::move(wipe));
    if (!wiped) co_return wiped;
    (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return Status{};
}

}  // namespace vrk::org
