// The provider list lives in the vault as JSON text and travels to the provider
// commands; its written form is byte-exact, and switches that are off are left
// out or written according to each API's rule.
#include <gtest/gtest.h>

#include "core/gateway/providers.hpp"
#include "core/json/writer.hpp"

namespace {

using namespace vrk::gateway;

std::string config_text(const GatewayConfig& c) { return vrk::json::to_json_text(c); }

TEST(Providers, EmptyListAndMissingDefault) {
    // An absent default is written as null, not left out. Reading accepts the key's absence too,
    // as the next lines show, whereas `items` is required.
    EXPECT_EQ(Providers{}.serialize(), R"({"items":[],"defaultId":null})");
    auto read = Providers::from_json(R"({"items":[]})");
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_FALSE(read->default_id.has_value());
}

TEST(Providers, ConfigsReadAndWriteBackInTheirOwnForm) {
    // `in` may give its keys in any order and leave out optional ones; `out` is the exact text
    // expected after reading and writing.
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    // Being off is not written the same way everywhere. `thinking` and `masked` appear even when
    // false, and a missing `root_ca_pem` is written as null, but `reasoning` and `no_limit_wait`
    // vanish when false, as do proxy fields that hold nothing. An empty `proxy` string is a value
    // of its own and is kept; a null one equals none. Proxy fields follow the members of the API
    // itself.
    const Case cases[] = {
        {"anthropic with key and model only", R"({"kind":"anthropic","api_key":"k","model":"claude"})",
         R"({"kind":"anthropic","api_key":"k","model":"claude","thinking":false})"},
        {"anthropic thinking", R"({"thinking":true,"model":"claude","api_key":"k","kind":"anthropic"})",
         R"({"kind":"anthropic","api_key":"k","model":"claude","thinking":true})"},
        {"openai switches off",
         R"({"kind":"open_ai_compatible","base_url":"https://x/v1","api_key":"k","model":"m","masked":false,"reasoning":false,"no_limit_wait":false})",
         R"({"kind":"open_ai_compatible","base_url":"https://x/v1","api_key":"k","model":"m","masked":false})"},
        {"openai switches on",
         R"({"kind":"open_ai_compatible","base_url":"u","api_key":"k","model":"m","masked":true,"no_limit_wait":true,"reasoning":true})",
         R"({"kind":"open_ai_compatible","base_url":"u","api_key":"k","model":"m","masked":true,"reasoning":true,"no_limit_wait":true})"},
        {"gigachat without certificate", R"({"kind":"giga_chat","auth_key":"a","scope":"GIGACHAT_API_PERS","model":"GigaChat"})",
         R"({"kind":"giga_chat","auth_key":"a","scope":"GIGACHAT_API_PERS","model":"GigaChat","root_ca_pem":null})"},
        {"proxy fields last, blank proxy kept",
         R"({"no_proxy":"localhost,10.0.0.1","proxy":"","kind":"giga_chat","auth_key":"a","scope":"s","model":"m","root_ca_pem":"-----BEGIN"})",
         R"({"kind":"giga_chat","auth_key":"a","scope":"s","model":"m","root_ca_pem":"-----BEGIN","proxy":"","no_proxy":"localhost,10.0.0.1"})"},
        {"null proxy is none", R"({"kind":"anthropic","api_key":"k","model":"m","proxy":null,"no_proxy":"h"})",
         R"({"kind":"anthropic","api_key":"k","model":"m","thinking":false,"no_proxy":"h"})"},
    };
    for (const auto& c : cases) {
        // This goes through an already parsed value, unlike `Providers::from_json`, which takes
        // the text.
        auto config = GatewayConfig::from_arg(vrk::json::Value::parse(c.in));
        // A refused row ends the whole test, so the rows after it are not tried; the message
        // therefore names the row.
        ASSERT_TRUE(config.ok()) << c.what << ": " << config.error().text();
        EXPECT_EQ(config_text(*config), c.out) << c.what;
        // Reading the written form again shows that nothing was lost and that a default spelt out
        // means the same as one left out: the first row has no `thinking`, its output has
        // `"thinking":false`, and both must give equal configs.
        auto again = GatewayConfig::from_arg(vrk::json::Value::parse(c.out));
        ASSERT_TRUE(again.ok()) << c.what;
        EXPECT_EQ(*again, *config) << c.what;
    }
}

TEST(Providers, ListRoundTripsThroughTheVaultText) {
    Providers list;
    // A config is the API's own part followed by the proxy part, empty here. `reasoning` and
    // `no_limit_wait` are not given, and the expected text has neither.
    list.items.push_back({"p1", "Ворна", {OpenAiCompatible{"https://ai.example/v1", "sk-1", "qwen", true}, {}}});
    // Only the proxy address is set; the empty second member must leave no `no_proxy` key in the
    // text.
    list.items.push_back({"p1712345678901", "Claude «рабочий»", {Anthropic{"ak", "claude-x", false}, {"http://proxy:3128", {}}}});
    list.default_id = "p1";
    const std::string text = list.serialize();
    // Byte for byte, because stored lists have this form: entries in the order they were added,
    // names in raw UTF-8, and `defaultId` after the items.
    EXPECT_EQ(text,
              R"({"items":[{"id":"p1","name":"Ворна","config":{"kind":"open_ai_compatible","base_url":"https://ai.example/v1",)"
              R"("api_key":"sk-1","model":"qwen","masked":true}},{"id":"p1712345678901","name":"Claude «рабочий»",)"
              R"("config":{"kind":"anthropic","api_key":"ak","model":"claude-x","thinking":false,"proxy":"http://proxy:3128"}}],)"
              R"("defaultId":"p1"})");
    auto back = Providers::from_json(text);
    ASSERT_TRUE(back.ok()) << back.error().text();
    // The comparison covers the whole list, so a member that is written but not read back would
    // show up here.
    EXPECT_EQ(*back, list);
}

}  // namespace
