// The mail providers' OAuth clients come from the environment, read anew at
// every call; only the identifier makes a client.
#include <gtest/gtest.h>

#include "app/shell/oauth_client_ids.hpp"
#include "tests/commands/scoped_env.hpp"

using namespace vrk;

TEST(OAuthClientIds, TheIdentifierVariableDecides) {
    test::ScopedEnv env;
    env.unset("VRK_YANDEX_CLIENT_ID").set("VRK_YANDEX_CLIENT_SECRET", "s");
    EXPECT_EQ(shell::oauth_client_id_from_env("yandex"), std::nullopt);

    env.set("VRK_YANDEX_CLIENT_ID", "");
    auto empty = shell::oauth_client_id_from_env("yandex");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->id, "");
    EXPECT_EQ(empty->secret, "s");

    env.set("VRK_GMAIL_CLIENT_ID", " id ").unset("VRK_GMAIL_CLIENT_SECRET");
    auto gmail = shell::oauth_client_id_from_env("gmail");
    ASSERT_TRUE(gmail);
    EXPECT_EQ(gmail->id, " id ");
    EXPECT_EQ(gmail->secret, std::nullopt);

    env.set("VRK_MAILRU_CLIENT_ID", "\xff").set("VRK_CUSTOM_CLIENT_ID", "x").set("VRK_DEMO_CLIENT_ID", "x");
    for (const char* provider : {"mailru", "custom", "demo"})
        EXPECT_EQ(shell::oauth_client_id_from_env(provider), std::nullopt) << provider;
}
