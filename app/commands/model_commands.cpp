/*
 * Serves the page's model functions, from choosing the models in use to probing them and asking
 * them about letters. Most bodies hand their arguments to one routine and return its result. The
 * mode setters write a setting, emit the change event and answer with a newly read status, while
 * the provider probes build a gateway from the given config and send one call through it. Bodies
 * that wait are coroutines and take their data arguments by value, so that these live in the
 * coroutine frame across the wait; the state is a reference and must outlive them.
 */
#include "app/commands/model_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/models/compare_models.hpp"
#include "app/models/letter_question.hpp"
#include "app/models/mailbox_model.hpp"
#include "app/models/pattern_facts.hpp"
#include "app/models/personal_gateway.hpp"
#include "app/models/provider_list.hpp"
#include "app/models/thread_facts.hpp"
#include "app/org_models/org_model_refresh.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/gateway/make_gateway.hpp"
#include "core/mail/analysis/summaries.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

namespace asio = boost::asio;
// The arguments of every co_await here are named first: g++ 12 destroys a
// temporary that lives across a co_await twice.
using gateway::AskResult;
using gateway::GatewayConfig;
using gateway::Providers;

// Shared by two failures of test_org_model: no entry could be chosen, or the chosen account has no
// gateway.
constexpr const char* kNoOrgModels = "модели организации не подключены";

// The short test question a probe sends: one word back is enough.
gateway::ChatRequest probe_request(std::string task) {
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::User, "Ответь одним словом: готов?"}};
    // The task comes from the caller: empty for a provider probe, "assistant" for an organisation
    // model.
    request.task = std::move(task);
    // Ten tokens cap the answer, so a probe stays short even when the model ignores the request
    // for one word.
    request.max_tokens = 10;
    request.temperature = 0.0f;
    request.fast = true;
    return request;
}

// ---- model mode ----------------------------------------------------------------

asio::awaitable<records::ModelsStatus> models_mode(shell::AppHandle app, shell::AppState& state,
                                                   std::optional<bool> refresh) {
    // The refresh is awaited before the status is read, so the answer is taken after it has
    // finished. Without the flag this step is skipped.
    if (refresh.value_or(false)) co_await org_models::refresh_org_models_of_mailboxes(app);
    co_return co_await models::models_status(app.runtime(), state);
}

// Moves the store write to the blocking pool, so that the coroutine's own thread is not held up by
// it. Both mode setters write through this function.
asio::awaitable<Status> store_mode_setting(shell::AppHandle& app, shell::AppState& state, std::string key,
                                           std::string value) {
    // The lambda refers to key and value in this coroutine's frame. They stay valid because the
    // frame is suspended, not destroyed, until the write has finished.
    auto write = [&state, &key, &value] { return state.store().set_setting(key, value); };
    co_return co_await shell::run_blocking(app.runtime(), write);
}

asio::awaitable<Result<records::ModelsStatus>> set_models_primary(shell::AppHandle app, shell::AppState& state,
                                                                  std::string account_id) {
    std::string key = "models.primary";
    auto stored = co_await store_mode_setting(app, state, std::move(key), std::move(account_id));
    // A failed write ends the command here, so no change is announced that was not stored.
    if (!stored) co_return stored.error();
    (void)events::emit_unit_event(app.events(), events::names::kModelsChanged);
    co_return co_await models::models_status(app.runtime(), state);
}

asio::awaitable<Result<records::ModelsStatus>> set_models_local(shell::AppHandle app, shell::AppState& state,
                                                                bool local) {
    // Off is stored as an empty string, unlike the history switch of a mailbox, which stores "0".
    std::string key = "models.local", value = local ? "1" : "";
    auto stored = co_await store_mode_setting(app, state, std::move(key), std::move(value));
    if (!stored) co_return stored.error();
    // The switch in memory changes only after the write has succeeded, so a failed write leaves it
    // as it was. It is set before the event, so a listener that reads it in response finds the new
    // value.
    state.set_local_models(local);
    (void)events::emit_unit_event(app.events(), events::names::kModelsChanged);
    co_return co_await models::models_status(app.runtime(), state);
}

// ---- providers -------------------------------------------------------------------

asio::awaitable<Result<Providers>> providers(shell::AppHandle app, shell::AppState& state) {
    co_return co_await models::shown_providers(app.runtime(), state);
}

// This command and the two after it answer with the same type as the providers command, so the
// caller gets a provider list from the edit itself.
asio::awaitable<Result<Providers>> save_provider(shell::AppHandle app, shell::AppState& state,
                                                 gateway::ProviderEntry entry) {
    co_return co_await models::save_provider(app.runtime(), state, std::move(entry));
}

asio::awaitable<Result<Providers>> remove_provider(shell::AppHandle app, shell::AppState& state, std::string id) {
    co_return co_await models::remove_provider(app.runtime(), state, std::move(id));
}

asio::awaitable<Result<Providers>> set_default_provider(shell::AppHandle app, shell::AppState& state,
                                                        std::string id) {
    co_return co_await models::set_default_provider(app.runtime(), state, std::move(id));
}

// ---- probes ---------------------------------------------------------------------

asio::awaitable<Result<gateway::LlmGatewayHandle>> probe_gateway(shell::AppHandle& app, shell::AppState& state,
                                                                 GatewayConfig config) {
    // The gateway is built from the config that probe_config returns, not from the argument as it
    // came. A config it rejects ends the probe before any gateway exists.
    auto usable = co_await models::probe_config(app.runtime(), state, std::move(config));
    if (!usable) co_return usable.error();
    // The probe's gateway uses the clock of the application's own models instead of a separate
    // one.
    co_return gateway::make_gateway(*usable, state.models().clock());
}

// Sorted by the bytes of the ids; duplicates stay.
asio::awaitable<Result<std::vector<std::string>>> provider_models(shell::AppHandle app, shell::AppState& state,
                                                                  GatewayConfig config) {
    auto gateway = co_await probe_gateway(app, state, std::move(config));
    if (!gateway) co_return gateway.error();
    // The handle is held in a local variable, so the gateway stays reachable while the list is
    // being fetched.
    auto ids = co_await (*gateway)->list_models();
    if (!ids) co_return ids.error();
    // Byte order is not numeric order: "m-10" comes before "m-9".
    std::stable_sort(ids->begin(), ids->end());
    co_return std::move(*ids);
}

// Sends a real completion through the gateway, where provider_models only asks for the list of
// models. An error from preparing the config or from the completion itself is returned as it is.
asio::awaitable<Result<AskResult>> test_gateway(shell::AppHandle app, shell::AppState& state, GatewayConfig config) {
    auto gateway = co_await probe_gateway(app, state, std::move(config));
    if (!gateway) co_return gateway.error();
    auto request = probe_request("");
    co_return co_await (*gateway)->complete(std::move(request));
}

asio::awaitable<Result<AskResult>> test_org_model(shell::AppState& state, std::optional<std::string> account_id) {
    // Without an account the registry is asked to choose an entry. It may have none, which is why
    // the same variable is tested again on the next line.
    if (!account_id) account_id = co_await org_models::org_model_entry(state);
    if (!account_id) co_return CoreError::other(kNoOrgModels);
    // Only the handle is copied out inside the read, and the completion, which can take long, runs
    // after the read has ended. An unknown account gives a null handle, not an error of its own.
    auto gateway = co_await state.org_models().read([&](const org_models::OrgModelMap& entries) {
        auto found = entries.find(*account_id);
        return found == entries.end() ? nullptr : found->second.gateway;
    });
    if (!gateway) co_return CoreError::other(kNoOrgModels);
    auto request = probe_request("assistant");
    co_return co_await gateway->complete(std::move(request));
}

asio::awaitable<std::string> gateway_name(shell::AppState& state) {
    // An organisation model takes precedence; the label of the ordinary gateway is used only when
    // none is found. The empty optional means that no particular mailbox is asked for.
    if (auto org = co_await org_models::org_model_gateway(state, std::nullopt)) co_return org->label();
    co_return state.models().gateway().get().gateway->label();
}

// ---- summaries and model results ---------------------------------------------

// Plain functions: the table runs them on the blocking pool.
Status save_summary(shell::AppState& state, std::vector<std::int64_t> ids, std::string text, std::string model) {
    // One text is saved for the whole list of ids, and cached_summary looks it up by such a list.
    // The time is taken here, in Unix seconds, and not from the caller.
    return mail::save_summary(state.store(), ids, text, model, time::unix_seconds_now());
}

Result<json::Value> cached_summary(shell::AppState& state, std::vector<std::int64_t> ids) {
    VRK_TRY_ASSIGN(auto found, mail::summary(state.store(), ids));
    // No stored summary is a normal answer, given as JSON null. The caller can thus tell it from a
    // failed read, which returns an error.
    if (!found) return json::Value(nullptr);
    json::Value answer = json::Value::object();
    answer["text"] = found->text;
    answer["model"] = found->model;
    answer["createdAt"] = found->created_at;
    return answer;
}

Result<json::Value> clear_model_results(shell::AppHandle app, shell::AppState& state, bool dry) {
    VRK_TRY_ASSIGN(auto counts, mail::reset_ai_results(state.store(), dry));
    // A dry run emits no events, since listeners would have nothing new to load. The four counts
    // are answered in both cases.
    if (!dry) {
        (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
        (void)events::emit_unit_event(app.events(), events::names::kContactsUpdated);
    }
    json::Value answer = json::Value::object();
    answer["summaries"] = counts.summaries;
    answer["facts"] = counts.facts;
    answer["proposals"] = counts.proposals;
    answer["analyzed"] = counts.analyzed;
    return answer;
}

// ---- questions and facts ------------------------------------------------------

asio::awaitable<Result<AskResult>> ask(shell::AppHandle app, shell::AppState& state, std::int64_t message_id,
                                       std::string question) {
    co_return co_await models::ask_about_letter(app.runtime(), state, message_id, std::move(question));
}

// The pattern-based variant: it has no refresh flag, unlike thread_facts_ai, and answers with a
// ThreadFacts record where the other gives a plain list of facts.
asio::awaitable<Result<models::ThreadFacts>> thread_facts(shell::AppHandle app, shell::AppState& state,
                                                          std::vector<std::int64_t> ids) {
    co_return co_await models::collect_thread_facts(app, state, std::move(ids));
}

asio::awaitable<Result<std::vector<facts::KeyFact>>> thread_facts_ai(shell::AppHandle app, shell::AppState& state,
                                                                    std::vector<std::int64_t> ids,
                                                                    std::optional<bool> refresh) {
    // A missing refresh counts as false.
    co_return co_await models::thread_facts_from_model(app, state, std::move(ids), refresh.value_or(false));
}

// ---- comparison ------------------------------------------------------------------

asio::awaitable<Result<std::vector<models::ComparisonResult>>> compare_models(
    shell::AppHandle app, shell::AppState& state, std::vector<std::int64_t> message_ids, std::string task,
    std::string instruction, std::vector<std::string> provider_ids) {
    // The braces fill the fields by position. Task and instruction are both strings, so swapping
    // them would compile without an error.
    models::ComparisonAsk ask{std::move(message_ids), std::move(task), std::move(instruction), std::move(provider_ids)};
    co_return co_await models::compare_models(app, state, std::move(ask));
}

}  // namespace

// The strings are the names the caller sends, and they can differ from the C++ parameters: several
// functions call their list ids, while the caller sends it as messageIds. Their order follows the
// parameters, without app and state.
void register_model_commands(CommandTable& table) {
    table.async<"models_mode", "refresh">(models_mode);
    table.async<"set_models_primary", "accountId">(set_models_primary);
    table.async<"set_models_local", "local">(set_models_local);
    table.async<"providers">(providers);
    table.async<"save_provider", "entry">(save_provider);
    table.async<"remove_provider", "id">(remove_provider);
    table.async<"set_default_provider", "id">(set_default_provider);
    table.async<"provider_models", "config">(provider_models);
    table.async<"test_gateway", "config">(test_gateway);
    table.async<"test_org_model", "accountId">(test_org_model);
    table.async<"gateway_name">(gateway_name);
    table.async<"save_summary", "messageIds", "text", "model">(save_summary);
    table.async<"cached_summary", "messageIds">(cached_summary);
    table.async<"clear_model_results", "dry">(clear_model_results);
    table.async<"ask", "messageId", "question">(ask);
    table.async<"thread_facts", "messageIds">(thread_facts);
    table.async<"thread_facts_ai", "messageIds", "refresh">(thread_facts_ai);
    table.async<"compare_models", "messageIds", "task", "instruction", "providerIds">(compare_models);
}

}  // namespace vrk::commands
