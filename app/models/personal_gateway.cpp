/*
 * Supplies the gateway that the user's own requests go through. current_gateway returns what the
 * slot holds unless that is the demonstration gateway; otherwise it reads the provider list on a
 * blocking worker, builds the default entry's gateway and installs it. reload_gateway fills the
 * same slot from a list its caller already has. The slot's generation settles a race between the
 * two, and the shared retry time spaces out lazy attempts that found nothing usable.
 */
#include "app/models/personal_gateway.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/gateway/demo_gateway.hpp"
#include "core/gateway/make_gateway.hpp"

namespace vrk::models {
namespace {

// The demonstration gateway is known by its label alone.
constexpr std::string_view kDemoLabel = "echo";
// An attempt that found no usable default is not repeated sooner than this.
constexpr std::int64_t kRetryAfterSeconds = 60;

// Null also when default_id names no entry. The result points into `list`, which must outlive it.
const gateway::ProviderEntry* default_entry(const gateway::Providers& list) {
    if (!list.default_id) return nullptr;
    for (const auto& entry : list.items)
        if (entry.id == *list.default_id) return &entry;
    return nullptr;
}

}  // namespace

std::string keyring_refused_text(const std::string& why) {
    return "нет доступа к ключам моделей в связке ключей рабочего стола (Secret Service): " + why +
           " — разблокируйте связку ключей, когда система попросит, и повторите";
}

boost::asio::awaitable<Result<gateway::Providers>> load_provider_list(shell::Runtime& runtime,
                                                                      shell::AppState& state) {
    auto& models = state.models();
    co_return co_await shell::run_blocking(runtime, [&models] { return models.read_providers(); });
}

boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> current_gateway(shell::Runtime& runtime,
                                                                          shell::AppState& state) {
    auto& models = state.models();
    auto held = models.gateway().get();
    if (held.gateway->label() != kDemoLabel) co_return held.gateway;
    held.gateway.reset();

    const std::int64_t now = models.now_seconds();
    // With a failed attempt stored at 1000, calls up to 1059 end here and the one at 1060 reads
    // the list again.
    if (now - models.retry_at().load() < kRetryAfterSeconds) co_return CoreError::other(kNoModelText);

    auto list = co_await load_provider_list(runtime, state);
    // Leaves the retry time alone, so the next request asks the keyring again at once.
    if (!list) co_return CoreError::other(keyring_refused_text(list.error().text()));

    if (const auto* entry = default_entry(*list)) {
        auto built = gateway::make_gateway(entry->config, models.clock());
        if (built) {
            // A provider command may have replaced the slot while the list was
            // read; its gateway is newer than the one built here.
            if (!models.gateway().replace_if(held.generation, *built)) {
                auto current = models.gateway().get().gateway;
                // The newer content can itself be the demonstration gateway, which reload_gateway
                // installs for a list without a default.
                if (current->label() != kDemoLabel) co_return current;
                co_return CoreError::other(kNoModelText);
            }
            co_return std::move(*built);
        }
    }
    // Reached when there is no default entry or its gateway did not build.
    models.retry_at().store(now);
    co_return CoreError::other(kNoModelText);
}

// More than a query: it can read the vault and install a gateway, and a keyring failure also gives
// false.
boost::asio::awaitable<bool> has_personal_model(shell::Runtime& runtime, shell::AppState& state) {
    co_return (co_await current_gateway(runtime, state)).ok();
}

Status reload_gateway(const gateway::Providers& list, shell::AppState& state) {
    auto& models = state.models();
    gateway::LlmGatewayHandle next;
    if (const auto* entry = default_entry(list)) {
        VRK_TRY_ASSIGN(next, gateway::make_gateway(entry->config, models.clock()));
    } else {
        next = std::make_shared<gateway::DemoGateway>();
    }
    models.gateway().replace(std::move(next));
    models.retry_at().store(0);
    return {};
}

}  // namespace vrk::models
