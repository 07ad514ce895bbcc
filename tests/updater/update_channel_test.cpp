// The updater built from the build's values and the organisation's server:
// which manifest endpoints it asks, in which order, and what it refuses.
#include <gtest/gtest.h>

#include "app/updater/update_channel.hpp"
#include "tests/support/release_signer.hpp"

using namespace vrk;

namespace {

// Builds updaters from a key, a built-in endpoint text and an optional organisation address, and
// compares the endpoint list or the refusal that comes back. The organisation's address is turned
// into a manifest address and goes first, followed by the HTTPS addresses found in the built-in
// text. Configuration fails when that list ends up empty or when there is no key. No event loop
// runs here, so the results come from configure_updater alone.
TEST(UpdateChannel, TheEndpointListTakesHttpsAddressesOnceWithTheOrganisationFirst) {
    test::ReleaseSigner signer;
    struct Case {
        const char* what;
        std::optional<std::string> org;
        std::string built_in;
        std::vector<std::string> endpoints;
    };
    const Case cases[] = {
        {"a plain-text organisation adds nothing", "http://org.example", "https://up.example/updates/latest.json",
         {"https://up.example/updates/latest.json"}},
        {"three trailing slashes go before the path", " https://org.example/// ", "",
         {"https://org.example/updates/latest.json"}},
        {"a built-in endpoint equal to the organisation's is listed once, in its place", "https://org.example",
         "https://b.example/latest.json https://org.example/updates/latest.json",
         {"https://org.example/updates/latest.json", "https://b.example/latest.json"}},
        {"two HTTPS addresses in text order, another scheme dropped", std::nullopt,
         "https://a.example/updates/latest.json; https://b.example/updates/latest.json,ftp://c.example/latest.json",
         {"https://a.example/updates/latest.json", "https://b.example/updates/latest.json"}},
        {"pieces shorter than eight characters are skipped", std::nullopt, "https:/ ,https://d.example/l.json",
         {"https://d.example/l.json"}},
    };
    for (const auto& c : cases) {
        auto updater = updater::configure_updater(
            updater::UpdateSource{.key = signer.public_key_base64(), .endpoints = c.built_in, .http = {}}, c.org);
        // Stops here on a refusal, since the next line reads through the result.
        ASSERT_TRUE(updater) << c.what << ": " << updater.error().text();
        EXPECT_EQ(updater->endpoints, c.endpoints) << c.what;
    }
}

TEST(UpdateChannel, NoKeyOrNoEndpointIsRefusedBeforeAnyRequest) {
    test::ReleaseSigner signer;
    // The built-in text is empty and the organisation's address is plain HTTP, which adds nothing,
    // so the list stays empty although the key is good.
    const auto no_endpoint = updater::configure_updater(
        updater::UpdateSource{.key = signer.public_key_base64(), .endpoints = "", .http = {}}, "http://org.example");
    ASSERT_FALSE(no_endpoint);
    EXPECT_EQ(no_endpoint.error().text(), "не задан сервер обновлений");

    // A key made only of white space counts as no key. The endpoint is well formed, so the refusal
    // can only come from the key.
    const auto no_key = updater::configure_updater(
        updater::UpdateSource{.key = "  \n", .endpoints = "https://up.example/updates/latest.json", .http = {}},
        std::nullopt);
    ASSERT_FALSE(no_key);
    EXPECT_EQ(no_key.error().text(), "в этой сборке обновления не настроены — скачайте новую версию у администратора");
}

}  // namespace
