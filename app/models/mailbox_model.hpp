// Which language model serves a mailbox: the organisation's model of a work
// mailbox, the user's own models on this device, or the models an employer
// lends to personal mailboxes, by the organisation's rules; and the overview of
// that choice per mailbox that the settings show. Every model request made for
// a mailbox takes its gateway here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/records/models_status.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::models {

// A work mailbox whose organisation allows only its own models, which are not there.
inline constexpr const char* kWorkMailboxNeedsOrgModels =
    "письма рабочего ящика обрабатывают только модели организации, а они ещё не подключены — Настройки → "
    "«Модели»; если там пусто, модели задаёт администратор";
// A personal mailbox with neither own nor employer's models.
inline constexpr const char* kPersonalMailboxHasNoModel =
    "у личного ящика нет модели — подключите свою: Настройки → «Модели» → «Свои модели»";

// The mailbox's organisation session puts it inside the organisation's space.
bool is_work_mailbox(const shell::AppState& state, const std::string& account_id);
// A work mailbox whose organisation forbids own models or is strict.
bool is_org_only_mailbox(const shell::AppState& state, const std::string& account_id);

// The space name of the mailbox's organisation model entry, when it has one;
// the entries' lock is held only for the look-up.
boost::asio::awaitable<std::optional<std::string>> org_entry_space(shell::AppState& state,
                                                                   const std::string& account_id);

// The gateway for the mailbox, or one of the two texts above (with no mailbox,
// the current personal gateway's error).
boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_mailbox_model(
    shell::Runtime& runtime, shell::AppState& state, const std::optional<std::string>& account_id);
boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> require_default_model(shell::Runtime& runtime,
                                                                                shell::AppState& state);

// The overview; never fails (a store failure counts as no mailboxes).
boost::asio::awaitable<records::ModelsStatus> models_status(shell::Runtime& runtime, shell::AppState& state);

}  // namespace vrk::models
