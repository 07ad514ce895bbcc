// The deletions run one after another, each cleared before the next is sent;
// no store lock is held across a request. A copy that is not at its stored
// href is looked for by UID in every calendar of the link, then in a window
// around its start, since servers move events between calendars and some
// answer the UID filter badly.
#include "app/calendar/event_deletion_push.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "app/commands/caldav_access.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/event_reports.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/event_deletion.hpp"
#include "core/log/module_log.hpp"

namespace vrk::calendar {
namespace {

// Two days each side of the start: the copy may have been moved a little.
constexpr std::int64_t kSearchMargin = 172'800;

using caldav::DeleteOutcome;

// A DELETE refused on its entity tag (another device changed the copy since)
// is sent once more without one: the user's deletion holds for the copy too.
boost::asio::awaitable<Result<DeleteOutcome>> delete_copy(const caldav::DavClient& client, const std::string& href,
                                                          const std::string& etag) {
    auto deleted = co_await caldav::caldav_delete_event(client, href, etag);
    if (!deleted && !etag.empty()) deleted = co_await caldav::caldav_delete_event(client, href, "");
    co_return deleted;
}

// The record's event in one calendar: by UID, and when that fails or finds
// nothing (and the start is known) in the window around the start instead.
boost::asio::awaitable<Result<std::vector<ServerItem>>> find_in_calendar(const caldav::DavClient& client,
                                                                         const std::string& calendar_href,
                                                                         const std::string& uid,
                                                                         std::int64_t start) {
    auto found = co_await caldav::caldav_report_uid(client, calendar_href, uid);
    if (found) found = caldav::items_with_uid(std::move(*found), uid);
    if ((!found || found->empty()) && start >= 1) {
        found = co_await caldav::caldav_report_range(client, calendar_href, start - kSearchMargin,
                                                     start + kSearchMargin);
        if (found) found = caldav::items_with_uid(std::move(*found), uid);
    }
    co_return found;
}

// Deletes every copy found in the link's calendars. A calendar that could not
// be searched fails the record only when none could be and the start was
// known to look around; a search that finds nothing has nothing to delete.
boost::asio::awaitable<Status> search_and_delete(const commands::CaldavLink& link, const PendingDeletion& deletion,
                                                 const std::string& uid) {
    unsigned searched = 0;
    unsigned deleted = 0;
    std::optional<CoreError> last_error;
    for (const auto& calendar : link.account.calendars) {
        auto found = co_await find_in_calendar(link.client, calendar.href, uid, deletion.start);
        if (!found) {
            last_error = std::move(found).error();
            continue;
        }
        ++searched;
        for (const ServerItem& item : *found) {
            // A found copy gets its second try with or without a tag.
            auto gone = co_await caldav::caldav_delete_event(link.client, item.href, item.etag);
            if (!gone) gone = co_await caldav::caldav_delete_event(link.client, item.href, "");
            if (!gone) co_return std::move(gone).error();
            ++deleted;
        }
    }
    log::module_logger("calendar")->info("календарь: удаление встречи {} — найдено и удалено по UID: {}", uid,
                                         deleted);
    if (last_error && searched == 0 && deletion.start >= 1) co_return std::move(*last_error);
    co_return Status{};
}

boost::asio::awaitable<Status> delete_on_server(const commands::CaldavLink& link, const PendingDeletion& deletion,
                                                const std::string& uid) {
    if (!deletion.href.empty()) {
        auto at_href = co_await delete_copy(link.client, deletion.href, deletion.etag);
        if (!at_href) co_return std::move(at_href).error();
        if (*at_href == DeleteOutcome::deleted) co_return Status{};
    }
    co_return co_await search_and_delete(link, deletion, uid);
}

// A single instance's row key is the series UID, "#", its recurrence id; the
// server knows the series UID only.
std::string search_uid(std::string_view row_uid) { return std::string(row_uid.substr(0, row_uid.find('#'))); }

}  // namespace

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

    for (const PendingDeletion& deletion : *pending) {
        const std::string uid = search_uid(deletion.uid);
        auto sent = co_await delete_on_server(**link, deletion, uid);
        if (!sent) {
            log::module_logger("calendar")->warn("календарь: не удалось удалить встречу {} на сервере: {}", uid,
                                                 sent.error().text());
            failed.push_back(sent.error().text());
            continue;
        }
        auto cleared = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return clear_deletion_pending(store, account_id, deletion.uid);
        });
        if (!cleared) co_return std::move(cleared).error();
    }
    co_return failed;
}

}  // namespace vrk::calendar
