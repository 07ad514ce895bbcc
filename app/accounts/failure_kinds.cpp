/*
 * Sorts failures by looking for fixed fragments in the lower-cased text. The sign-in test comes
 * first, and the network test gives way to it.
 */
#include "app/accounts/failure_kinds.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/unicode.hpp"

namespace vrk::accounts {
namespace {

// The search is case-sensitive and the callers lower only the text, so a marker with a capital
// letter would never match.
template <std::size_t N>
bool contains_any(const std::string& text, const std::array<std::string_view, N>& markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view m) { return text.find(m) != std::string::npos; });
}

// Servers word a refused login in many ways; "пароль" and "неверн" catch our
// own Russian texts about the password.
constexpr std::array<std::string_view, 8> kAuthMarkers = {
    "authenticationfailed", "invalid credentials",    "неверн",        "authentication failed",
    "login failed",         "пароль", "нет сохранённого входа", "invalid_grant",
};

// Short stems cover several wordings: "temporar" matches both "temporary" and "temporarily".
constexpr std::array<std::string_view, 18> kTransientMarkers = {
    "timed out", "timeout",   "connection", "connect",     "dns",   "resolve",
    "network",   "сеть",      "tls",        "handshake",   "broken pipe", "reset",
    "unreachable", "temporar", "eof",       "io error",    "ввод-вывод",  "os error",
};

}  // namespace

bool is_auth_failure(std::string_view text) {
    return contains_any(text::to_lower(text), kAuthMarkers);
}

bool is_transient_error(std::string_view text) {
    // "Login failed: connection reset" has markers of both lists; without this check it would
    // count as passing and be retried with the refused sign-in.
    if (is_auth_failure(text)) return false;
    return contains_any(text::to_lower(text), kTransientMarkers);
}

}  // namespace vrk::accounts
