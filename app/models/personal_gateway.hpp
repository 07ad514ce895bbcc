// The current personal gateway: the provider list read off the asynchronous
// workers, the gateway the user's own requests go through (installed lazily
// from the list's default while the slot still holds the demonstration
// gateway, at most once a minute after an attempt that found none), and its
// replacement after each change of the list.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"

namespace vrk::models {

// No usable default provider.
inline constexpr const char* kNoModelText = "модель не подключена — Настройки → Модели";
// The desktop's keyring refused or failed the read; `why` is that error's text.
std::string keyring_refused_text(const std::string& why);

// The list as stored; a job that fails itself is "ввод-вывод: …".
boost::asio::awaitable<Result<gateway::Providers>> load_provider_list(shell::Runtime& runtime, shell::AppState& state);

// A gateway other than the demonstration one, or kNoModelText / the keyring
// text. Within 59 s of an attempt that found no default, fails without
// reading the vault.
boost::asio::awaitable<Result<gateway::LlmGatewayHandle>> current_gateway(shell::Runtime& runtime,
                                                                          shell::AppState& state);
boost::asio::awaitable<bool> has_personal_model(shell::Runtime& runtime, shell::AppState& state);

// Builds the stored default's gateway (the demonstration one when the list
// has no default) and puts it in the slot; the next lazy load may read the
// vault at once. A default that does not build leaves everything as it was.
Status reload_gateway(const gateway::Providers& list, shell::AppState& state);

}  // namespace vrk::models
