#include "app/telegram/org_proxy_update.hpp"

#include "app/secrets/telegram_records.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/net/proxy_address.hpp"
#include "core/text/unicode.hpp"

namespace vrk::telegram {

namespace asio = boost::asio;

// The services are plain pointers used across suspensions, so what they point to must outlive this
// coroutine.
asio::awaitable<void> apply_org_tg_proxy(OrgProxyServices services, std::string proxy, std::string space) {
    if (!services.tg) co_return;
    TgState& tg = *services.tg;
    secrets::OrgProxy offered{std::string(text::trim(proxy)), std::move(space)};
    // Must be read before the offer, which may change what proxy_mode() answers.
    const std::string before = tg.proxy_mode().address;
    if (!tg.offer_org_proxy(offered)) co_return;

    if (services.vault && services.runtime) {
        auto saved = co_await shell::run_blocking(*services.runtime, [vault = services.vault, offered] {
            return secrets::vault_save_org_proxy(*vault, offered.url, offered.space);
        });
        // The held proxy serves this run either way; only the next start would
        // fall back to the old one, so the user's problem report must show why.
        if (!saved) log::module_logger("telegram")->warn("telegram: прокси организации не сохранён: {}", saved.error().text());
    }

    const std::string after = tg.proxy_mode().address;
    // With an own address in use, both sides are equal, so a new organisation proxy is kept
    // without a reconnect.
    if (net::proxy_without_credentials(after) != net::proxy_without_credentials(before)) {
        log::module_logger("telegram")->info("telegram: прокси организации изменился — переподключаюсь");
        if (services.client) co_await services.client->restart();
    }
    // Sent even without a restart, because the organisation address or space in the status may
    // have changed.
    if (services.events && services.client) co_await services.client->announce_status(*services.events);
}

asio::awaitable<void> NoTgClient::announce_status(events::EventSink& events) {
    const TgStatus status = tg_.status();
    const secrets::OrgProxy org = tg_.org_proxy();
    // The stored choice and the proxy in use can differ: "org" with neither address held is
    // reported as "direct".
    const auto used = tg_.proxy_mode();
    json::Writer w;
    w.begin_object()
        .field("state", status.state)
        .field("proxy", status.proxy)
        .field("proxyMode", status.proxy_mode)
        .field("orgProxy", net::proxy_without_credentials(org.url))
        .field("orgSpace", org.space)
        .field("proxyUsed", used.mode)
        .field("builtinApp", status.builtin_app)
        .field("notify", status.notify)
        .end_object();
    (void)events::emit_serialised(events, events::names::kTgStatus, w.take());
    co_return;
}

}  // namespace vrk::telegram
