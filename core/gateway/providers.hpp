// The user's list of language-model providers and the settings of one gateway,
// in the JSON forms the vault keeps ("providers", snake_case keys) and the
// provider commands exchange. The list's editing rules and the clients built
// from a configuration live with the vault and the gateways, not here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::gateway {

// An OpenAI-compatible chat API ("open_ai_compatible").
struct OpenAiCompatible {
    std::string base_url;
    std::string api_key;
    std::string model;
    bool masked = false;  // handed back with every answer of this provider
    bool reasoning = false;
    bool no_limit_wait = false;  // false: wait and retry on HTTP 429

    bool operator==(const OpenAiCompatible&) const = default;
};

// GigaChat ("giga_chat").
struct GigaChat {
    std::string auth_key;
    std::string scope;
    std::string model;
    std::optional<std::string> root_ca_pem;

    bool operator==(const GigaChat&) const = default;
};

// The Anthropic messages API ("anthropic").
struct Anthropic {
    std::string api_key;
    std::string model;
    bool thinking = false;

    bool operator==(const Anthropic&) const = default;
};

// Kept in the same JSON object as the API's fields. A blank `proxy` means none.
struct ProxySettings {
    std::optional<std::string> proxy;
    std::optional<std::string> no_proxy;  // comma-separated hosts reached directly

    bool operator==(const ProxySettings&) const = default;
};

// One gateway configuration: a JSON object whose "kind" names the API.
struct GatewayConfig {
    std::variant<OpenAiCompatible, GigaChat, Anthropic> api;
    ProxySettings proxy;

    // Reads the `config` argument of a provider command.
    static Result<GatewayConfig> from_arg(const json::Value& value);

    bool operator==(const GatewayConfig&) const = default;
};

bool read_value(const json::Value& v, GatewayConfig& out, std::string& error);
void write_json(json::Writer& w, const GatewayConfig& config);

struct ProviderEntry {
    static constexpr std::string_view kDecodingName = "ProviderEntry";

    std::string id;
    std::string name;  // shown to the user
    GatewayConfig config;

    static Result<ProviderEntry> from_arg(const json::Value& value);
    void read(json::RecordReader& r);
    bool operator==(const ProviderEntry&) const = default;
};

void write_json(json::Writer& w, const ProviderEntry& entry);

struct Providers {
    static constexpr std::string_view kDecodingName = "Providers";

    std::vector<ProviderEntry> items;  // in the user's order
    std::optional<std::string> default_id;

    static Result<Providers> from_json(std::string_view text);
    std::string serialize() const;

    void read(json::RecordReader& r);
    bool operator==(const Providers&) const = default;
};

void write_json(json::Writer& w, const Providers& providers);

}  // namespace vrk::gateway
