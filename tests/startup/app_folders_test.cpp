// Where the application's files go on this desktop: the XDG variables when they
// hold absolute paths, else the folders under $HOME; the data folder is made,
// the cache folder only named.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "platform/data_folder.hpp"
#include "platform/window/cache_folder.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

// Checks which folders the platform functions choose for given environment variables. The first
// test runs a table of XDG_CACHE_HOME and HOME values through the cache folder lookup, with
// set_or_unset() keeping an unset variable apart from an empty one. The second makes a real data
// folder under a temporary home and then takes the home away to get the error text.
void set_or_unset(test::ScopedEnv& env, const char* name, const std::optional<std::string>& value) {
    if (value) env.set(name, *value);
    else env.unset(name);
}

TEST(AppFolders, TheXdgVariableCountsOnlyWhenItIsAnAbsolutePath) {
    struct Case {
        // No value means the variable is unset; an empty string means it is set but empty. Both
        // fall back to HOME.
        std::optional<std::string> cache_home;
        std::optional<std::string> home;
        // No value is expected when neither variable gives a usable path, as with "cache/u" and an
        // empty HOME.
        std::optional<std::string> cache_folder;
    };
    const Case cases[] = {
        {"/var/cache/u", "/home/u", "/var/cache/u/ru.ostrel.vorna-mail"},
        {"cache/u", "/home/u", "/home/u/.cache/ru.ostrel.vorna-mail"},
        {"", "/home/u", "/home/u/.cache/ru.ostrel.vorna-mail"},
        {std::nullopt, "/home/u", "/home/u/.cache/ru.ostrel.vorna-mail"},
        {"/var/cache/u", std::nullopt, "/var/cache/u/ru.ostrel.vorna-mail"},
        {"cache/u", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache_home.value_or("(нет)") + " | " + c.home.value_or("(нет)"));
        test::ScopedEnv env;
        set_or_unset(env, "XDG_CACHE_HOME", c.cache_home);
        set_or_unset(env, "HOME", c.home);
        const auto folder = platform::app_cache_folder();
        EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.cache_folder);
    }
}

TEST(AppFolders, TheDataFolderIsMadeAndAMissingHomeIsSaidInRussian) {
    test::TempDir home;
    {
        test::ScopedEnv env;
        // The relative XDG_DATA_HOME is passed over, so the folder must appear under the temporary
        // home.
        env.set("HOME", home.path().string()).set("XDG_DATA_HOME", "relative/data");
        const auto folder = platform::app_data_folder();
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(folder));
        EXPECT_EQ(std::get<std::filesystem::path>(folder), home / ".local/share/ru.ostrel.vorna-mail");
        EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/ru.ostrel.vorna-mail"));
    }
    test::ScopedEnv env;
    env.unset("HOME").unset("XDG_STATE_HOME");
    const auto root = platform::local_app_data_root();
    // The variant holds a path on success and the message for the user on failure.
    ASSERT_TRUE(std::holds_alternative<std::string>(root));
    EXPECT_EQ(std::get<std::string>(root), "не удалось определить домашнюю папку пользователя (HOME не задан)");
}

}  // namespace
}  // namespace vrk
