// The start is marked before the work: a refresh that fails or still runs
// holds off the next one as well.
#include "app/calendar/calendar_refresh.hpp"

#include "app/calendar/caldav_sync.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"

namespace vrk::calendar {
namespace {

RefreshGate& refresh_gate(const shell::AppHandle& app) {
    if (auto* registered = app.managed().find<RefreshGate>()) return *registered;
    static RefreshGate process_wide;
    return process_wide;
}

}  // namespace

bool RefreshGate::try_start() {
    const auto at = now();
    std::lock_guard lock(mu_);
    if (last_start_ && (at < *last_start_ || at - *last_start_ < kRefreshQuietPeriod)) return false;
    last_start_ = at;
    return true;
}

boost::asio::awaitable<bool> calendar_refresh(const shell::AppHandle& app, shell::AppState& state) {
    if (!refresh_gate(app).try_start()) co_return false;
    auto synced = co_await caldav_sync_all(app, state);
    if (!synced) log::module_logger("calendar")->warn("календарь сейчас: {}", synced.error().text());
    (void)events::emit_unit_event(app.events(), events::names::kCalendarUpdated);
    co_return true;
}

}  // namespace vrk::calendar
