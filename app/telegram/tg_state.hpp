// TgState: the managed state of the Telegram commands: the Telegram cache, the
// connection status with the proxy and notification settings, and the
// organisation's Telegram proxy. Built once by set-up from the cache's key/value
// table and the vault. Holds only what exists so far; the client, its session
// tasks and the commands' tables join it with the Telegram client.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/secrets/telegram_records.hpp"
#include "core/telegram/tg_store.hpp"

namespace vrk::telegram {

// The status the Telegram view shows; the fields set-up fills.
struct TgStatus {
    std::string state = "off";      // "off", "connecting", "online", "offline" …
    std::string proxy;              // the user's own proxy address, empty when none
    std::string proxy_mode = "org"; // "org" or "own"
    bool builtin_app = false;       // the build carries an application key
    bool notify = true;             // Telegram desktop notifications
    bool operator==(const TgStatus&) const = default;
};

// The settings kept in the cache's key/value table, read as set-up reads them:
// a key that is missing or cannot be read takes its default.
struct TgSettings {
    std::string proxy;               // "proxy", as stored
    std::string proxy_mode = "org";  // "own" only when "proxy_mode" is exactly "own"
    bool notify = true;              // off only when "notify" is exactly "0"
    bool operator==(const TgSettings&) const = default;
};
TgSettings read_tg_settings(TgStore& cache);

class TgState {
public:
    // Its parameter name in command bodies; the front end never sends it.
    static constexpr std::string_view kManagedAs = "tg";

    TgState(std::shared_ptr<TgStore> cache, const TgSettings& settings, secrets::OrgProxy org_proxy,
            bool builtin_app, std::int64_t started_at);

    TgStore& cache() const { return *cache_; }
    std::int64_t started_at() const { return started_at_; }

    TgStatus status() const;
    secrets::OrgProxy org_proxy() const;

    // The proxy the connection uses: the organisation's ("org") unless the
    // user chose their own or no organisation proxy is held; then the user's
    // own address ("own"), or none ("direct") when that is blank.
    struct EffectiveProxy {
        std::string address;
        std::string mode;  // "org", "own" or "direct"
        bool operator==(const EffectiveProxy&) const = default;
    };
    EffectiveProxy proxy_mode() const;

    // Holds the organisation's proxy as an organisation server reported it;
    // false when nothing changed. An empty address from another space than the
    // one whose proxy is held changes nothing: one space clearing its proxy
    // must not erase what another space set.
    bool offer_org_proxy(const secrets::OrgProxy& proxy);

private:
    std::shared_ptr<TgStore> cache_;
    std::int64_t started_at_;
    mutable std::mutex status_mu_;
    TgStatus status_;
    mutable std::mutex org_proxy_mu_;
    secrets::OrgProxy org_proxy_;
};

}  // namespace vrk::telegram
