// The chat caches the chat state keeps: one shared handle per mailbox, opened
// on first use, tried again after a failure, let go before its files go.
#include <gtest/gtest.h>

#include "app/chats/chat_state.hpp"
#include "chat/store/chat_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

TEST(ChatCaches, EachMailboxHasOneSharedCacheOpenedOnFirstUse) {
    TempDir data;
    auto chats = *chats::ChatState::load(data.path(), 0);
    const auto file = data.path() / "chats" / "anna_firma_ru.sqlite";
    EXPECT_FALSE(std::filesystem::exists(file));

    auto first = chats->cache_for("anna@firma.ru");
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(chats->cache_for("anna@firma.ru").value(), *first);
    EXPECT_NE(chats->cache_for("oleg@firma.ru").value(), *first);

    chats->drop_cache("anna@firma.ru");
    auto reopened = chats->cache_for("anna@firma.ru");
    ASSERT_TRUE(reopened.ok());
    EXPECT_NE(*reopened, *first);
}

TEST(ChatCaches, ACacheThatCannotOpenIsNotKeptAndIsTriedAgain) {
    TempDir data;
    auto chats = *chats::ChatState::load(data.path(), 0);
    const auto file = data.path() / "chats" / "anna_firma_ru.sqlite";
    std::filesystem::create_directory(file);

    auto failed = chats->cache_for("anna@firma.ru");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text().rfind("хранилище: ", 0), 0u) << failed.error().text();

    std::filesystem::remove(file);
    EXPECT_TRUE(chats->cache_for("anna@firma.ru").ok());
}

}  // namespace
}  // namespace vrk::test
