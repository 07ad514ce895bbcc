/*
 * Synchronises a shared box through a single session pool: it resolves server and login, lists the
 * folders, makes the store forget those no longer listed, then runs sync_period on each folder in
 * turn. The list of store paths to keep is shared by both clean-ups, the one before the loop and
 * the one after a folder turns out to be missing. Failures before the loop end the call, while
 * inside it most folder errors become notes.
 */
#include "core/sync/shared_box_sync.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/mail/imap/folder_name.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/shared/shared_boxes.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/blocking_section.hpp"
#include "core/sync/deleted_folders.hpp"
#include "core/sync/period_sync.hpp"
#include "core/sync/session_pool.hpp"
#include "core/sync/shared_mailbox.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

asio::awaitable<Result<FolderSyncResult>> sync_folder(const SyncServices& services,
                                                      const SharedBoxToSync& box,
                                                      const mail::ImapAuth& auth,
                                                      mail::MailProvider provider) {
    auto servers = account_servers_or_error(provider, box.address);
    if (!servers) co_return std::move(servers).error();
    auto login = shared_box_login(provider, box.address, box.box_address);
    if (!login) co_return std::move(login).error();
    SessionPool pool(servers->imap_host, servers->imap_port, std::move(*login), auth,
                     services.pace);

    auto taken = co_await take_pooled_session(pool);
    if (!taken) co_return std::move(taken).error();
    // Yandex opens the box under a login of its own, where its folders are the root.
    std::optional<std::string> root;
    if (provider != mail::MailProvider::Yandex) root = box.root;
    auto listed = co_await mail::folders_with_roles(taken->session, root);
    // Returned before the listing is checked, so the first sync_period can borrow this connection
    // instead of opening another.
    pool.give_back(std::move(taken->session));
    if (!listed) co_return std::move(listed).error();

    std::vector<mail::FolderEntry> folders = std::move(*listed);
    // A folder marked as deleted is dropped before keep is built, so it is neither synchronised
    // nor kept in the store, even if the server still lists it.
    std::erase_if(folders, [&](const mail::FolderEntry& f) {
        return was_folder_deleted(shared_folder_path(box.box_address, f.name));
    });
    std::vector<std::string> keep;
    for (const auto& f : folders) keep.push_back(shared_folder_path(box.box_address, f.name));
    // Captures keep by reference: a later call works with the list as it is then, including paths
    // erased in the loop. The store call goes through in_blocking_section, on the services'
    // blocking executor.
    auto forget_gone = [&] {
        return in_blocking_section(services.blocking, [&] {
            return mail::delete_shared_mailbox_folders(services.store, box.account_id,
                                                       box.box_address, keep);
        });
    };
    if (auto gone = co_await forget_gone(); !gone) co_return std::move(gone).error();

    // Shared boxes report no progress and never give way: the run around
    // them has finished its own folders already.
    const events::SyncProgressSink silent = [](const events::SyncProgress&) {};
    const events::SyncStopCheck never = [] { return false; };
    FolderSyncResult answer;
    for (const auto& f : folders) {
        // f.name goes to the server as listed, whereas the store key carries the box prefix. No
        // period and a limit of 0 mean the whole folder.
        const FolderToSync folder{std::nullopt,
                                  box.account_id,
                                  f.name,
                                  shared_folder_path(box.box_address, f.name),
                                  shared_folder_key(box.box_address, f.role),
                                  0};
        auto result = co_await sync_period(services, folder, pool, silent, never);
        if (result) {
            answer.fetched += result->fetched;
            answer.stored += result->stored;
            answer.notes.insert(answer.notes.end(), result->notes.begin(), result->notes.end());
            continue;
        }
        // Tested before the missing-folder case, so an inbox that has vanished also fails the call
        // and its stored letters aren't forgotten here.
        if (f.role == "inbox") co_return std::move(result).error();
        const std::string text = result.error().text();
        if (mail::is_missing_folder_error(text)) {
            // The folder was listed but was gone by the time it was opened. folder_key was built
            // by the same shared_folder_path call as the entry in keep, so the erase matches
            // exactly, and the second clean-up then drops this folder too.
            std::erase(keep, folder.folder_key);
            if (auto gone = co_await forget_gone(); !gone) co_return std::move(gone).error();
        } else {
            answer.notes.push_back("папка " + mail::imap_utf7_decode(f.name) + ": " + text);
        }
    }
    co_await logout_pooled_sessions(pool);
    co_return answer;
}

}  // namespace vrk::sync
