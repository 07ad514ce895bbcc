/*
 * Turns the Telegram application, session and proxy records into JSON text for the vault and back.
 * Writers build the text straight from the public structs, with sockets as address text and keys
 * as hexadecimal. Readers decode into private body structs first, whose read_value overloads check
 * integer range, key length and address syntax, and then move the checked values into the public
 * structs. Each writer and its body struct must keep the same key names and value forms, or
 * entries already saved stop reading.
 */
#include "app/secrets/telegram_records.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::secrets {
namespace {

constexpr const char* kAppKey = "tg:app";
constexpr const char* kSessionKey = "tg:session";
constexpr const char* kOrgProxyKey = "tg:org_proxy";

// ---- value forms that only these records use -------------------------------

struct I32 {
    // A type of its own, so that the record reader picks the range-checked read_value below for
    // these numbers.
    std::int32_t value = 0;
};

bool read_value(const json::Value& v, I32& out, std::string& error) {
    if (!v.is_number_integer()) {
        error = json::invalid_type(v, "i32");
        return false;
    }
    // The unsigned case is compared as unsigned first: 18446744073709551615 taken as a signed
    // 64-bit number would become -1 and pass the range check.
    const bool fits = v.is_number_unsigned()
                          ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX)
                          : v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX;
    if (!fits) {
        error = "invalid value: " + json::describe(v) + ", expected i32";
        return false;
    }
    out.value = static_cast<std::int32_t>(v.get<std::int64_t>());
    return true;
}

// Wraps the key so that its JSON form is chosen by type: a string of digits, not an array of
// numbers.
struct AuthKeyHex {
    AuthKey key{};
};

// Gives 0 to 15, or -1 for anything that is not a hexadecimal digit; callers must test for -1
// before combining digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool read_value(const json::Value& v, AuthKeyHex& out, std::string& error) {
    if (!v.is_string()) {
        error = json::invalid_type(v, "a hexadecimal authorisation key");
        return false;
    }
    const auto& text = v.get_ref<const std::string&>();
    // The length is settled before the loop, so indexing up to 2 * i + 1 stays inside the text. A
    // key of 256 bytes needs 512 digits.
    if (text.size() != out.key.size() * 2) {
        error = "invalid length " + std::to_string(text.size()) + ", expected 512 hexadecimal digits";
        return false;
    }
    for (std::size_t i = 0; i < out.key.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The index counts characters, not bytes, and names the first bad one: for byte 3 it
            // is 6 when the high digit is wrong and 7 when only the low one is.
            error = "invalid character in the authorisation key at index " + std::to_string(high < 0 ? 2 * i : 2 * i + 1);
            return false;
        }
        // "a7" gives 10 * 16 + 7 = 167. Bytes before a bad digit are already stored, so out is
        // meaningful only when true is returned.
        out.key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The inverse of the reader above: 167 splits into 10 and 7 and gives "a7". Output is lower case,
// though the reader takes both cases.
std::string hex_text(const AuthKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(key.size() * 2);
    for (std::uint8_t byte : key) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace

// Found by the record reader through the argument types, so outside the
// unnamed namespace.
static bool read_value(const json::Value& v, SocketV4& out, std::string& error) {
    if (!v.is_string()) {
        error = json::invalid_type(v, "socket address");
        return false;
    }
    // A bad host and a bad port both come back as an empty optional, hence the single message for
    // either.
    auto socket = parse_socket_v4(v.get_ref<const std::string&>());
    if (!socket) {
        error = "invalid socket address syntax";
        return false;
    }
    out = *socket;
    return true;
}

static bool read_value(const json::Value& v, SocketV6& out, std::string& error) {
    if (!v.is_string()) {
        error = json::invalid_type(v, "socket address");
        return false;
    }
    auto socket = parse_socket_v6(v.get_ref<const std::string&>());
    if (!socket) {
        error = "invalid socket address syntax";
        return false;
    }
    out = *socket;
    return true;
}

namespace {

// ---- the records as read -----------------------------------------------------

struct SavedAppBody {
    static constexpr std::string_view kDecodingName = "SavedApp";
    I32 api_id;
    std::string api_hash;
    void read(json::RecordReader& r) { r.required("api_id", api_id).required("api_hash", api_hash); }
};

// The sockets need no wrapper here, because read_value is overloaded for the public socket types
// themselves.
struct DcOptionBody {
    static constexpr std::string_view kDecodingName = "DcOption";
    I32 id;
    SocketV4 ipv4;
    SocketV6 ipv6;
    std::optional<AuthKeyHex> auth_key;
    void read(json::RecordReader& r) {
        r.required("id", id).required("ipv4", ipv4).required("ipv6", ipv6).optional("auth_key", auth_key);
    }
};

struct SecretBody {
    static constexpr std::string_view kDecodingName = "Secret";
    I32 home_dc;
    std::vector<DcOptionBody> dc_options;
    void read(json::RecordReader& r) { r.required("home_dc", home_dc).required("dc_options", dc_options); }
};

struct OrgProxyBody {
    static constexpr std::string_view kDecodingName = "OrgProxy";
    OrgProxy value;
    void read(json::RecordReader& r) { r.required("url", value.url).required("space", value.space); }
};

// Accepts decimal digits only, from 0 to 65535; leading zeros are allowed, so "00443" gives 443.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Two separate limits: from_chars reports a number too large for unsigned, and the last test
    // refuses those that fit there but not in 16 bits, such as 65536.
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// ---- socket addresses --------------------------------------------------------

std::string socket_text(const SocketV4& socket) {
    const auto& a = socket.address;
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]) +
           ":" + std::to_string(socket.port);
}

std::string socket_text(const SocketV6& socket) {
    std::array<unsigned, 8> words{};
    // Address bytes are in network order, so the first of each pair is the high half: 0x20 and
    // 0x01 give 0x2001.
    for (std::size_t i = 0; i < 8; ++i) words[i] = socket.address[2 * i] << 8 | socket.address[2 * i + 1];
    std::string address;
    const bool v4_mapped = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 &&
                           words[5] == 0xFFFF;
    if (v4_mapped) {
        const auto& a = socket.address;
        address = "::ffff:" + std::to_string(a[12]) + "." + std::to_string(a[13]) + "." + std::to_string(a[14]) + "." +
                  std::to_string(a[15]);
    } else {
        // RFC 5952: the longest run of two or more zero groups (the first of
        // equal runs) becomes "::"; hexadecimal in lower case without leading zeros.
        std::size_t best_at = 8, best_length = 0;
        // Finds the longest zero run. For 2001:db8:0:0:0:0:0:1 the run starts at 2 and ends before
        // 7, so best_at is 2 and best_length 5.
        for (std::size_t i = 0; i < 8;) {
            if (words[i] != 0) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < 8 && words[j] == 0) ++j;
            // The strict comparison keeps the first of equal runs; with >= the last one would win.
            if (j - i > best_length) best_at = i, best_length = j - i;
            i = j;
        }
        // Index 8 is never reached by the loop below, so a lone zero group is written as "0".
        if (best_length < 2) best_at = 8;
        for (std::size_t i = 0; i < 8; ++i) {
            if (i == best_at) {
                address += "::";
                // Together with the loop's own ++i this skips the whole run: from 2 with length 5
                // to 6, then to 7.
                i += best_length - 1;
                continue;
            }
            // No separator at the start or right after "::", which already ends in a colon;
            // otherwise 2001:db8::1 would gain a third one.
            if (!address.empty() && address.back() != ':') address += ':';
            char group[8];
            std::snprintf(group, sizeof group, "%x", words[i]);
            address += group;
        }
    }
    // Zero stands for no scope and is left out; parsing text without "%" gives zero again.
    if (socket.scope_id != 0) address += "%" + std::to_string(socket.scope_id);
    return "[" + address + "]:" + std::to_string(socket.port);
}

// Splits at the last colon and needs both halves valid; a port is mandatory.
std::optional<SocketV4> parse_socket_v4(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // inet_pton needs a null-terminated string, which a string_view does not promise. It returns 1
    // only for a valid address.
    const std::string host(text.substr(0, colon));
    SocketV4 socket;
    if (inet_pton(AF_INET, host.c_str(), socket.address.data()) != 1) return std::nullopt;
    auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    socket.port = *port;
    return socket;
}

// The brackets separate the address's own colons from the one before the port. In "[::1]:443" the
// closing bracket is at 4, so the address is the 3 characters from 1 and the port starts at 6.
std::optional<SocketV6> parse_socket_v6(std::string_view text) {
    if (!text.starts_with('[')) return std::nullopt;
    const auto close = text.find(']');
    // The size test must come before text[close + 1], or text ending in "]" would be read past its
    // end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    std::string_view inside = text.substr(1, close - 1);
    SocketV6 socket;
    // Only numeric scopes are accepted, up to 32 bits; an interface name such as "%eth0" is
    // refused.
    if (const auto percent = inside.find('%'); percent != std::string_view::npos) {
        const std::string_view scope = inside.substr(percent + 1);
        if (scope.empty() || scope.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        auto [end, ec] = std::from_chars(scope.data(), scope.data() + scope.size(), socket.scope_id);
        if (ec != std::errc() || end != scope.data() + scope.size()) return std::nullopt;
        // The scope is cut off because inet_pton takes the bare address only.
        inside = inside.substr(0, percent);
    }
    const std::string host(inside);
    if (inet_pton(AF_INET6, host.c_str(), socket.address.data()) != 1) return std::nullopt;
    auto port = parse_port(text.substr(close + 2));
    if (!port) return std::nullopt;
    socket.port = *port;
    return socket;
}

// ---- stored forms ------------------------------------------------------------

std::string saved_app_json(const SavedApp& app) {
    json::Writer w;
    w.begin_object().field("api_id", app.api_id).field("api_hash", app.api_hash).end_object();
    return w.take();
}

std::string secret_json(const Secret& secret) {
    json::Writer w;
    w.begin_object().field("home_dc", secret.home_dc).key("dc_options").begin_array();
    for (const auto& dc : secret.dc_options) {
        w.begin_object()
            .field("id", dc.id)
            .field("ipv4", socket_text(dc.ipv4))
            .field("ipv6", socket_text(dc.ipv6))
            .key("auth_key");
        // A missing key is written as null, so each data centre object has the same four members;
        // the reader turns it back into an empty optional.
        if (dc.auth_key) w.value(hex_text(*dc.auth_key));
        else w.null();
        w.end_object();
    }
    w.end_array().end_object();
    return w.take();
}

std::string org_proxy_json(const OrgProxy& proxy) {
    json::Writer w;
    w.begin_object().field("url", proxy.url).field("space", proxy.space).end_object();
    return w.take();
}

Result<SavedApp> read_saved_app(std::string_view text) {
    VRK_TRY_ASSIGN(SavedAppBody body, json::read_record<SavedAppBody>(text));
    return SavedApp{body.api_id.value, std::move(body.api_hash)};
}

Result<Secret> read_secret(std::string_view text) {
    // A decoding failure returns from here, so the conversion below sees only values that passed
    // the checks.
    VRK_TRY_ASSIGN(SecretBody body, json::read_record<SecretBody>(text));
    Secret secret{body.home_dc.value, {}};
    secret.dc_options.reserve(body.dc_options.size());
    for (auto& dc : body.dc_options) {
        std::optional<AuthKey> key;
        if (dc.auth_key) key = dc.auth_key->key;
        secret.dc_options.push_back(DcOption{dc.id.value, dc.ipv4, dc.ipv6, key});
    }
    return secret;
}

Result<OrgProxy> read_org_proxy(std::string_view text) {
    VRK_TRY_ASSIGN(OrgProxyBody body, json::read_record<OrgProxyBody>(text));
    // The move is spelled out because value is a member of a local, which a plain return would
    // copy.
    return std::move(body.value);
}

// ---- vault operations --------------------------------------------------------

Result<std::optional<SavedApp>> vault_get_tg_app(Vault& vault) { return vault.get<SavedApp>(kAppKey, read_saved_app); }

// Secret has no read member of its own, so the vault is given read_secret to decode with, as for
// the other two records.
Result<std::optional<Secret>> vault_get_tg_session(Vault& vault) {
    return vault.get<Secret>(kSessionKey, read_secret);
}

Result<std::optional<OrgProxy>> vault_get_org_proxy(Vault& vault) {
    return vault.get<OrgProxy>(kOrgProxyKey, read_org_proxy);
}

Status vault_put_tg_app(Vault& vault, std::int32_t api_id, std::string api_hash) {
    return vault.put_text(kAppKey, saved_app_json(SavedApp{api_id, std::move(api_hash)}));
}

// Replaces the whole entry, so dc_options must list each data centre to keep, not just the changed
// ones.
Status vault_put_tg_session(Vault& vault, std::int32_t home_dc, std::vector<DcOption> dc_options) {
    return vault.put_text(kSessionKey, secret_json(Secret{home_dc, std::move(dc_options)}));
}

Status vault_save_org_proxy(Vault& vault, std::string url, std::string space) {
    if (url.empty()) return vault.remove(kOrgProxyKey);
    return vault.put_text(kOrgProxyKey, org_proxy_json(OrgProxy{std::move(url), std::move(space)}));
}

Status vault_remove_tg_app(Vault& vault) { return vault.remove(kAppKey); }
Status vault_remove_tg_session(Vault& vault) { return vault.remove(kSessionKey); }

}  // namespace vrk::secrets
