/*
 * Asks an organisation server which models a mailbox may use and brings the registry into line
 * with the reply. One refresh writes a status, then adds, replaces, removes or keeps the mailbox's
 * entry, and signals the front end. It runs either as a detached task that retries, or once for
 * each mailbox in turn. Each start of a task takes a new turn number from the registry, and an
 * older task stops at its next attempt when it sees that its turn has passed. The callbacks in the
 * services tie the refresh to session removal and the Telegram proxy.
 */
#include "app/org_models/org_model_refresh.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <optional>
#include <utility>
#include <vector>

#include "app/org/org_session_reset.hpp"
#include "app/org_models/org_model_calls.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "app/telegram/org_proxy_update.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/log/module_log.hpp"

namespace vrk::org_models {

namespace asio = boost::asio;

namespace {

// Dereferences `events`, so the services must have it set before any refresh runs.
void models_changed(const OrgRefreshServices& services) {
    (void)events::emit_unit_event(*services.events, events::names::kModelsChanged);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// How a refusal of "llm/info" is told apart: by the status the server answered
// with and by its own message, never by words that an address or an id inside
// a transport error might happen to hold.
enum class Refusal { OldServer, Revoked, NotStaff, Other };

Refusal refusal_of(const OrgServiceAnswer& answer) {
    // Status 0 is settled before any text is read, so such a failure never costs a mailbox its
    // session or models.
    if (answer.status == 0) return Refusal::Other;
    const std::string& message = answer.server_message;
    // Status 404 wins over the message tests: even with a text about an outdated connection it
    // counts as an old server, and the session is kept.
    if (answer.status == 404 || contains(message, "нет такого адреса")) return Refusal::OldServer;
    if (contains(message, "подключение к организации устарело")) return Refusal::Revoked;
    if (contains(message, "сотрудникам пространства")) return Refusal::NotStaff;
    return Refusal::Other;
}

std::vector<std::pair<std::string, std::string>> read_labels(const json::Value& answer) {
    auto found = answer.find("labels");
    if (found == answer.end() || !found->is_array()) return {};
    std::vector<std::pair<std::string, std::string>> labels;
    for (const auto& pair : *found) {
        // One bad pair empties the list: half a list would mislabel the models.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return {};
        labels.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return labels;
}

// A missing member and one of another type both read as an empty string.
std::string text_member(const json::Value& answer, const char* key) {
    auto found = answer.find(key);
    return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// An error is returned for Refusal::Other alone. The other refusals return success, because asking
// again would not change them, and the retrying task stops on success. `state` must not be null.
asio::awaitable<Status> refresh_org_models(OrgRefreshServices services, std::string account_id, OrgServerLink link) {
    auto& registry = services.state->org_models();
    // Reads `link` by reference, so each call must come before `link` is moved into the gateway
    // near the end.
    auto note = [&](std::string reason, std::string message) {
        registry.set_status(account_id, link.connection.email, link.connection.base,
                            {std::move(reason), std::move(message)});
    };
    auto reply = co_await org_service_request(link, "llm/info", json::Value::object());
    if (!reply.value) {
        const std::string error_text = reply.value.error().text();
        switch (refusal_of(reply)) {
            case Refusal::OldServer:
                // The mailbox's registry entry is left as it is here; just the status changes.
                note("old_server", "служба встреч на сервере старше 0.59.52 — перезапустите meet");
                models_changed(services);
                co_return Status{};
            case Refusal::Revoked:
                // Forgetting the session clears the mailbox's status with its
                // models; the reason is stored after it, so the user still
                // learns why the models went.
                if (services.forget_session) co_await services.forget_session(account_id);
                note("revoked", "подключение к организации отозвано — подтвердите ящик заново: Настройки → «Ящики»");
                models_changed(services);
                co_return Status{};
            case Refusal::NotStaff:
                note("not_staff", "ящик не входит в пространство организации — модели организации ему недоступны");
                // Whether an entry was erased is not looked at, since the new status is announced
                // in either case.
                co_await registry.write([&](OrgModelMap& entries) { return entries.erase(account_id); });
                models_changed(services);
                co_return Status{};
            case Refusal::Other:
                break;
        }
        // Models that worked before keep serving while the server is out of reach.
        note("error", "сервер не ответил: " + error_text);
        models_changed(services);
        co_return std::move(reply.value).error();
    }

    // A reply that is not an object is read as an empty one. It therefore counts as "no models"
    // and removes the mailbox's entry, unlike a failed request.
    const json::Value answer = reply.value->is_object() ? std::move(*reply.value) : json::Value::object();
    // Handled before availability, so a space without models still passes on its proxy. An empty
    // string is passed on as well; an absent or non-string member leaves the proxy alone.
    auto proxy = answer.find("telegram_proxy");
    if (proxy != answer.end() && proxy->is_string() && services.apply_tg_proxy)
        co_await services.apply_tg_proxy(proxy->get<std::string>(), text_member(answer, "space"));

    auto available_at = answer.find("available");
    // Nothing but a JSON true counts: 1 or "true" reads as not available.
    const bool available = available_at != answer.end() && available_at->is_boolean() && available_at->get<bool>();
    const std::string space = text_member(answer, "space");
    if (available) note("ok", "пространство «" + space + "»");
    else
        note("no_models", "в админке сервера («Модели», пространство «" + space +
                              "») нет моделей или не настроен протоколист");

    if (!available) {
        // The lambda reports whether an entry was there, and the event is sent only in that case.
        const bool removed = co_await registry.write([&](OrgModelMap& entries) { return entries.erase(account_id) > 0; });
        if (removed) models_changed(services);
        co_return Status{};
    }
    OrgModelEntry entry;
    entry.info.account_id = account_id;
    entry.info.email = link.connection.email;
    entry.info.space = space;
    auto tasks = answer.find("tasks");
    // Anything but an object is replaced by {}, so readers of the entry find an object here.
    entry.info.tasks = tasks != answer.end() && tasks->is_object() ? *tasks : json::Value::object();
    entry.info.labels = read_labels(answer);
    // The last use of `link` in this function; the status was noted above while it was still
    // whole.
    entry.gateway = std::make_shared<OrgModelGateway>(std::move(link), space);
    // The entry is complete before the write begins and replaces an earlier one as a whole, so old
    // labels or tasks are not mixed with new ones.
    co_await registry.write([&](OrgModelMap& entries) {
        entries.insert_or_assign(account_id, std::move(entry));
        return true;
    });
    models_changed(services);
    co_return Status{};
}

namespace {

// Takes its arguments by value because it runs detached, after the caller's own variables may be
// gone.
asio::awaitable<void> run_org_model_task(OrgRefreshServices services, std::string account_id, OrgServerLink link,
                                         std::uint64_t turn) {
    auto& registry = services.state->org_models();
    for (int attempt = 1; attempt <= kRefreshAttempts; ++attempt) {
        // Asked before each attempt, including after a pause. A refresh already under way is not
        // interrupted by a newer turn.
        if (!registry.is_current_task_turn(account_id, turn)) co_return;
        // The link is copied for each attempt, since a refresh consumes the one it is given.
        auto outcome = co_await refresh_org_models(services, account_id, link);
        if (outcome) co_return;
        log::module_logger("org")->info("модели организации ({}): {} — повторю позже", account_id,
                                        outcome.error().detail());
        // There is no pause after the last attempt: three attempts would have two pauses between
        // them.
        if (attempt < kRefreshAttempts) co_await services.clock->sleep(kRefreshPause);
    }
}

}  // namespace

void start_org_model_task(asio::any_io_executor executor, OrgRefreshServices services, std::string account_id,
                          OrgServerLink link) {
    // Taken before the task is spawned, so the order of the calls decides which task is current,
    // and while `account_id` has not yet been moved.
    const std::uint64_t turn = services.state->org_models().next_task_turn(account_id);
    asio::co_spawn(std::move(executor),
                   run_org_model_task(std::move(services), std::move(account_id), std::move(link), turn),
                   asio::detached);
}

OrgRefreshServices org_refresh_services(shell::AppHandle app) {
    OrgRefreshServices services;
    // May be null; callers have to check it before they start a refresh.
    services.state = app.managed().find<shell::AppState>();
    services.events = &app.events();
    services.forget_session = [app](std::string account_id) { return org::forget_org_session(app, std::move(account_id)); };
    // This lambda is itself a coroutine and reads `app` from the closure, so the stored callback
    // must outlive the await. refresh_org_models ensures that by holding the services by value.
    services.apply_tg_proxy = [app](std::string proxy, std::string space) -> asio::awaitable<void> {
        telegram::TgState* tg = app.managed().find<telegram::TgState>();
        if (!tg) co_return;
        // The client and the services struct are passed on by address or reference; both live in
        // this frame until the await ends.
        telegram::NoTgClient client(*tg);
        telegram::OrgProxyServices proxy_services{tg, &client, &secrets::app_vault(), &app.runtime(), &app.events()};
        co_await telegram::apply_org_tg_proxy(proxy_services, std::move(proxy), std::move(space));
    };
    return services;
}

namespace {

// The link of the mailbox's organisation session, when it has a service address and a token.
std::optional<OrgServerLink> session_link(const shell::AppState& state, const std::string& account_id) {
    auto session = shell::org_for_account(state, account_id);
    if (!session) return std::nullopt;
    auto connection = shell::org_connection_of(*session);
    if (!connection) return std::nullopt;
    // Built while `connection` is whole, because the return below moves it away.
    chat::ServiceEndpoint endpoint(connection->base);
    return OrgServerLink{std::move(*connection), std::move(endpoint)};
}

}  // namespace

void start_org_tasks(shell::AppHandle app, const std::string& account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) return;
    // Without a usable link no turn is taken, so a task already running for the mailbox goes on.
    auto link = session_link(*state, account_id);
    if (!link) return;
    start_org_model_task(app.runtime().executor(), org_refresh_services(app), account_id, std::move(*link));
}

asio::awaitable<void> refresh_org_models_of_mailboxes(shell::AppHandle app) {
    auto services = org_refresh_services(app);
    if (!services.state) co_return;
    auto accounts = mail::list_accounts(services.state->store());
    if (!accounts) co_return;
    // Mailboxes are asked one after another, once each, without turns or retries; those without a
    // link are passed over.
    for (const auto& account : *accounts) {
        auto link = session_link(*services.state, account.id);
        if (!link) continue;
        // A server out of reach is recorded in the mailbox's status; the next mailbox is still asked.
        (void)co_await refresh_org_models(services, account.id, std::move(*link));
    }
}

}  // namespace vrk::org_models
