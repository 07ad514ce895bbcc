#include "app/accounts/purge_account.hpp"

#include <filesystem>
#include <system_error>

#include "app/accounts/idle_watchers.hpp"
#include "app/chats/chat_state.hpp"
#include "app/letters/letter_files.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/providers/provider_servers.hpp"

namespace vrk::accounts {

namespace asio = boost::asio;

namespace {

void stop_idle_watch(shell::AppState& state, const std::string& account_id) {
    auto watcher = state.with_idle_watchers([&](auto& watchers) -> std::shared_ptr<IdleWatchHandle> {
        auto entry = watchers.find(account_id);
        if (entry == watchers.end()) return nullptr;
        auto handle = std::move(entry->second);
        watchers.erase(entry);
        return handle;
    });
    if (watcher) watcher->stop();
}

// The chat list without the mailbox, and its cache files gone.
void forget_chats(chats::ChatState& chats, const std::string& account_id) {
    chats.forget_mailbox(account_id);
    chats.save_chat_list();
    chats.drop_cache(account_id);
    const auto cache = chats.data_dir() / chats::kChatCacheFolder / chats::chat_cache_file_name(account_id);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::remove(cache.string() + suffix, ignored);
    }
}

}  // namespace

asio::awaitable<Status> purge_account(const shell::AppHandle& app, std::string account_id, secrets::Vault& vault) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return CoreError::other("состояние приложения не готово");
    shell::Runtime& runtime = app.runtime();

    // Jobs are named before they are awaited: g++ 12 destroys a temporary that
    // lives across a co_await twice.
    stop_idle_watch(*state, account_id);
    auto lookup = [account_id](store::Store& store) { return mail::find_account(store, account_id); };
    auto found = co_await shell::with_store(runtime, *state, std::move(lookup));
    if (found && found->provider == mail::MailProvider::Custom) mail::remove_custom_servers(found->email);

    // The chat client does not exist yet; its sign-in in the vault goes all the same.
    (void)co_await shell::run_blocking(runtime, [&] { return vault.remove("chat:session:" + account_id); });
    auto no_domains = [account_id](store::Store& store) { return store.set_setting("space_domains:" + account_id, ""); };
    (void)co_await shell::with_store(runtime, *state, std::move(no_domains));
    (void)co_await shell::run_blocking(runtime, [&] { return vault.remove("org:session:" + account_id); });
    state->forget_organisation(account_id);
    (void)events::emit_str_event(app.events(), events::names::kOrgStatus, account_id);

    if (auto* chat_state = app.managed().find<chats::ChatState>())
        (void)co_await shell::run_blocking(runtime, [&] { forget_chats(*chat_state, account_id); });
    (void)events::emit_unit_event(app.events(), events::names::kChatStatus);

    // The letters' kept sources and opened attachments. What a failure leaves
    // is removed by the start-up clean-up of files of letters no longer stored.
    (void)co_await letters::forget_mailbox_files(app, account_id);

    for (const char* prefix : {"account:", "caldav:", "carddav:"})
        (void)co_await shell::run_blocking(runtime, [&] { return vault.remove(prefix + account_id); });

    auto deletion = [account_id](store::Store& store) { return mail::delete_account(store, account_id); };
    co_return co_await shell::with_store(runtime, *state, std::move(deletion));
}

asio::awaitable<Status> purge_account(const shell::AppHandle& app, std::string account_id) {
    co_return co_await purge_account(app, std::move(account_id), secrets::app_vault());
}

}  // namespace vrk::accounts
