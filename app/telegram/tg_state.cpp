/*
 * Reads the Telegram settings from the key/value cache and keeps the live status and the
 * organisation proxy, each behind its own mutex. The constructor copies the settings into the
 * status. Status and proxies are handed out as copies made under the lock, so callers can use them
 * without holding it.
 */
#include "app/telegram/tg_state.hpp"

#include "core/text/unicode.hpp"

#include <utility>

namespace vrk::telegram {
namespace {

// A failed read and a missing key both come out as nothing, so one default covers the two.
std::optional<std::string> kv_or_none(TgStore& cache, std::string_view key) {
    auto value = cache.kv_get(key);
    return value ? std::move(*value) : std::nullopt;
}

}  // namespace

TgSettings read_tg_settings(TgStore& cache) {
    TgSettings settings;
    settings.proxy = kv_or_none(cache, "proxy").value_or("");
    settings.proxy_mode = kv_or_none(cache, "proxy_mode") == "own" ? "own" : "org";
    settings.notify = kv_or_none(cache, "notify") != "0";
    return settings;
}

TgState::TgState(std::shared_ptr<TgStore> cache, const TgSettings& settings, secrets::OrgProxy org_proxy,
                 bool builtin_app, std::int64_t started_at)
    : cache_(std::move(cache)), started_at_(started_at), org_proxy_(std::move(org_proxy)) {
    status_.proxy = settings.proxy;
    status_.proxy_mode = settings.proxy_mode;
    status_.notify = settings.notify;
    status_.builtin_app = builtin_app;
}

TgStatus TgState::status() const {
    std::lock_guard lock(status_mu_);
    return status_;
}

secrets::OrgProxy TgState::org_proxy() const {
    std::lock_guard lock(org_proxy_mu_);
    return org_proxy_;
}

TgState::EffectiveProxy TgState::proxy_mode() const {
    // The settings' lock first, the organisation proxy's inside it: the one order.
    std::lock_guard settings(status_mu_);
    std::lock_guard org(org_proxy_mu_);
    // Choosing "own" with a blank address gives "direct" even while an organisation proxy is held.
    if (status_.proxy_mode == "own" || org_proxy_.url.empty()) {
        if (!text::trim(status_.proxy).empty()) return {status_.proxy, "own"};
        return {"", "direct"};
    }
    return {org_proxy_.url, "org"};
}

bool TgState::offer_org_proxy(const secrets::OrgProxy& proxy) {
    // Comparing and storing under one lock means two equal offers arriving together cannot both
    // report a change.
    std::lock_guard lock(org_proxy_mu_);
    if (org_proxy_ == proxy) return false;
    // With a proxy from space A held, an empty offer from B is refused, an empty one from A clears
    // it, and an address from B replaces it.
    if (proxy.url.empty() && !org_proxy_.url.empty() && org_proxy_.space != proxy.space) return false;
    org_proxy_ = proxy;
    return true;
}

}  // namespace vrk::telegram
