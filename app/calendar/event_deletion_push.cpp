// The deletions run one after another, each cleared before the next is sent;
// no store lock is held across a request.
#include "app/calendar/event_deletion_push.hpp"

#include <utility>

#include "app/commands/caldav_access.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/event_deletion.hpp"
#include "core/log/module_log.hpp"

namespace vrk::calendar {

boost::asio::awaitable<Result<std::vector<std::string>>> push_pending_deletions_to_caldav(
    const shell::AppHandle& app, shell::AppState& state, std::string account_id) {
    std::vector<std::string> failed;
    auto link = co_await commands::caldav_access(app, state, account_id);
    if (!link) co_return std::move(link).error();
    if (!*link) co_return failed;
    auto pending = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return pending_event_deletions(store, account_id);
    });
    if (!pending) co_return std::move(pending).error();

    const auto logger = log::module_logger("calendar");
    for (const PendingDeletion& deletion : *pending) {
        if (!deletion.href.empty()) {
            auto deleted =
                co_await caldav::caldav_delete_event((*link)->client, deletion.href, deletion.etag);
            // The copy may have changed on the server since (another device
            // edited it); the user's deletion still holds for it.
            if (!deleted && !deletion.etag.empty())
                deleted = co_await caldav::caldav_delete_event((*link)->client, deletion.href, "");
            if (!deleted) {
                logger->warn("календарь: не удалось удалить встречу {}: {}", deletion.uid,
                             deleted.error().text());
                failed.push_back(deleted.error().text());
                continue;
            }
            logger->info("календарь: удаление встречи {} ({})", deletion.uid, deletion.href);
        }
        auto cleared = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return clear_deletion_pending(store, account_id, deletion.uid);
        });
        if (!cleared) co_return std::move(cleared).error();
    }
    co_return failed;
}

}  // namespace vrk::calendar
