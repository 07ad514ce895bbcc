/*
 * Maps provider settings to and from JSON. A configuration is read in two steps: the "kind" key
 * picks the alternative, then one reader takes that alternative's fields and the proxy fields from
 * the same object. Writing mirrors this by visiting the alternative and adding the proxy fields
 * before the object is closed. Configurations, entries and the list nest through read_value and
 * write_json, so a message from deep inside gains the enclosing keys on its way out.
 */
#include "core/gateway/providers.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::gateway {
namespace {

constexpr std::string_view kOpenAiCompatible = "open_ai_compatible";
constexpr std::string_view kGigaChat = "giga_chat";
constexpr std::string_view kAnthropic = "anthropic";

void read_proxy(json::RecordReader& r, ProxySettings& p) { r.optional("proxy", p.proxy).optional("no_proxy", p.no_proxy); }

// Reads the variant's own fields and the proxy fields from the one object; the
// "kind" key is not a field and is skipped like any other unknown key.
template <class Api, class ReadFields>
Result<GatewayConfig> read_variant(const json::Value& v, std::string_view name, ReadFields read_fields) {
    // `Api{}` makes the wanted alternative the active one, so the std::get below cannot throw, and
    // it supplies the values that defaulted fields keep when their keys are missing.
    GatewayConfig config{Api{}, {}};
    json::RecordReader r(v, "struct variant GatewayConfig::" + std::string(name));
    read_fields(r, std::get<Api>(config.api));
    read_proxy(r, config.proxy);
    // The field calls above report nothing themselves; the first failure among them surfaces here.
    VRK_TRY(r.finish());
    return config;
}

Result<GatewayConfig> read_config(const json::Value& v) {
    // The tag reader refuses anything but an object, so a configuration has no positional array
    // form, unlike the records that contain it.
    VRK_TRY_ASSIGN(std::string kind,
                   json::read_variant_tag(v, "GatewayConfig", "kind", {kOpenAiCompatible, kGigaChat, kAnthropic}));
    if (kind == kOpenAiCompatible)
        return read_variant<OpenAiCompatible>(v, "OpenAiCompatible", [](json::RecordReader& r, OpenAiCompatible& c) {
            r.required("base_url", c.base_url)
                .required("api_key", c.api_key)
                .required("model", c.model)
                .required("masked", c.masked)
                .defaulted("reasoning", c.reasoning)
                .defaulted("no_limit_wait", c.no_limit_wait);
        });
    if (kind == kGigaChat)
        return read_variant<GigaChat>(v, "GigaChat", [](json::RecordReader& r, GigaChat& c) {
            r.required("auth_key", c.auth_key)
                .required("scope", c.scope)
                .required("model", c.model)
                .optional("root_ca_pem", c.root_ca_pem);
        });
    // No test is needed, since the tag reader let through three names and two are handled above. A
    // kind added to that list without its own branch would be read as Anthropic.
    return read_variant<Anthropic>(v, "Anthropic", [](json::RecordReader& r, Anthropic& c) {
        r.required("api_key", c.api_key).required("model", c.model).defaulted("thinking", c.thinking);
    });
}

// Writes fields into an object the caller has already opened and will close, which lets the proxy
// fields join them.
struct WriteApi {
    json::Writer& w;

    void operator()(const OpenAiCompatible& c) const {
        w.field("kind", kOpenAiCompatible)
            .field("base_url", c.base_url)
            .field("api_key", c.api_key)
            .field("model", c.model)
            .field("masked", c.masked);
        // Left out when false: the reader defaults a missing key to false, so the value survives
        // the round trip.
        if (c.reasoning) w.field("reasoning", true);
        if (c.no_limit_wait) w.field("no_limit_wait", true);
    }
    void operator()(const GigaChat& c) const {
        w.field("kind", kGigaChat)
            .field("auth_key", c.auth_key)
            .field("scope", c.scope)
            .field("model", c.model)
            .field("root_ca_pem", c.root_ca_pem);
    }
    void operator()(const Anthropic& c) const {
        w.field("kind", kAnthropic).field("api_key", c.api_key).field("model", c.model).field("thinking", c.thinking);
    }
};

}  // namespace

// Adapts the Result to the form RecordReader needs for a nested field; `out` is untouched on
// failure. For an entry whose configuration lacks the model, the message becomes "missing field
// `model` at `config`".
bool read_value(const json::Value& v, GatewayConfig& out, std::string& error) {
    auto config = read_config(v);
    if (!config) {
        error = config.error().detail();
        return false;
    }
    out = std::move(*config);
    return true;
}

Result<GatewayConfig> GatewayConfig::from_arg(const json::Value& value) { return read_config(value); }

void write_json(json::Writer& w, const GatewayConfig& config) {
    w.begin_object();
    std::visit(WriteApi{w}, config.api);
    // A proxy that is set but blank is still written; an absent one gets no key and reads back as
    // absent.
    if (config.proxy.proxy) w.field("proxy", *config.proxy.proxy);
    if (config.proxy.no_proxy) w.field("no_proxy", *config.proxy.no_proxy);
    w.end_object();
}

void ProviderEntry::read(json::RecordReader& r) { r.required("id", id).required("name", name).required("config", config); }

Result<ProviderEntry> ProviderEntry::from_arg(const json::Value& value) { return json::read_record<ProviderEntry>(value); }

void write_json(json::Writer& w, const ProviderEntry& entry) {
    w.begin_object().field("id", entry.id).field("name", entry.name).field("config", entry.config).end_object();
}

void Providers::read(json::RecordReader& r) { r.required("items", items).optional("defaultId", default_id); }

// Reading from text rather than from a parsed value lets a failure end with its line and column.
Result<Providers> Providers::from_json(std::string_view text) { return json::read_record<Providers>(text); }

std::string Providers::serialize() const { return json::to_json_text(*this); }

void write_json(json::Writer& w, const Providers& providers) {
    w.begin_object().field("items", providers.items).field("defaultId", providers.default_id).end_object();
}

}  // namespace vrk::gateway
