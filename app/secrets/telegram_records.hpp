// The Telegram side's three vault entries: the user's own API application
// ("tg:app"), the secret half of the user session with the data centres' keys
// ("tg:session") and the organisation's Telegram proxy ("tg:org_proxy").
// The other half of the session and everything the MTProto client does with
// these values live with the Telegram client.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"

namespace vrk::secrets {

struct SavedApp {
    std::int32_t api_id = 0;
    std::string api_hash;  // a secret
    bool operator==(const SavedApp&) const = default;
};

struct SocketV4 {
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
    bool operator==(const SocketV4&) const = default;
};

struct SocketV6 {
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;
    bool operator==(const SocketV6&) const = default;
};

using AuthKey = std::array<std::uint8_t, 256>;

struct DcOption {
    std::int32_t id = 0;
    SocketV4 ipv4;
    SocketV6 ipv6;
    std::optional<AuthKey> auth_key;  // a secret; none when the session has no key there
    bool operator==(const DcOption&) const = default;
};

struct Secret {
    std::int32_t home_dc = 0;
    std::vector<DcOption> dc_options;
    bool operator==(const Secret&) const = default;
};

struct OrgProxy {
    std::string url;    // trimmed, never empty once stored
    std::string space;  // empty when the organisation's answer named none
    bool operator==(const OrgProxy&) const = default;
};

// "1.2.3.4:443"; "[2001:db8::1]:443" or "[fe80::1%3]:443" (RFC 5952 notation).
std::string socket_text(const SocketV4& socket);
std::string socket_text(const SocketV6& socket);
std::optional<SocketV4> parse_socket_v4(std::string_view text);
std::optional<SocketV6> parse_socket_v6(std::string_view text);

// The stored forms, members in this order.
std::string saved_app_json(const SavedApp& app);
std::string secret_json(const Secret& secret);
std::string org_proxy_json(const OrgProxy& proxy);
Result<SavedApp> read_saved_app(std::string_view text);
Result<Secret> read_secret(std::string_view text);
Result<OrgProxy> read_org_proxy(std::string_view text);

Result<std::optional<SavedApp>> vault_get_tg_app(Vault& vault);
Result<std::optional<Secret>> vault_get_tg_session(Vault& vault);
Result<std::optional<OrgProxy>> vault_get_org_proxy(Vault& vault);

Status vault_put_tg_app(Vault& vault, std::int32_t api_id, std::string api_hash);
Status vault_put_tg_session(Vault& vault, std::int32_t home_dc, std::vector<DcOption> dc_options);
// An empty address removes the entry (the space is then ignored).
Status vault_save_org_proxy(Vault& vault, std::string url, std::string space);

Status vault_remove_tg_app(Vault& vault);
Status vault_remove_tg_session(Vault& vault);

}  // namespace vrk::secrets
