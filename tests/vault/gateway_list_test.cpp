// The gateway list in the vault: migration of the older single setting, the
// editing rules, and commands that change the list at the same time.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "app/secrets/gateway_list.hpp"
#include "platform/credential_store/memory_store.hpp"

namespace vrk::secrets {
namespace {

using gateway::ProviderEntry;
using gateway::Providers;

// Exercises the gateway list at three levels: loading it from a vault, editing it in memory, and
// changing it through change_gateways from several threads. Loading prefers a stored list, then
// converts the older single setting into a list with one entry, and otherwise gives an empty list.
// The editing functions keep the default pointing at an existing entry, or at nothing when the
// list is empty. Each test gets its own in-memory store, whose entries and write count show what
// was really saved.
struct GatewayListTest : ::testing::Test {
    std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
    Vault vault{store};
};

// The entries differ only in their id, so the tests can tell them apart by it.
ProviderEntry entry(std::string id) {
    return ProviderEntry{std::move(id), "Claude", gateway::GatewayConfig{gateway::Anthropic{"k", "m", false}, {}}};
}

std::vector<std::string> ids(const Providers& p) {
    std::vector<std::string> out;
    for (const auto& e : p.items) out.push_back(e.id);
    return out;
}

TEST_F(GatewayListTest, EmptyVaultGivesAnEmptyListAndWritesNothing) {
    auto loaded = load_gateways(vault);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EXPECT_EQ(loaded->serialize(), R"({"items":[],"defaultId":null})");
    // Loading from an empty vault is a pure read: the empty list is not saved.
    EXPECT_EQ(store->counts().writes, 0u);
}

TEST_F(GatewayListTest, OlderSettingBecomesTheDefaultEntry) {
    struct Case {
        const char* setting;
        const char* name;
    };
    // The name follows from the kind, except that an open_ai_compatible setting with masked set to
    // true gets a name of its own. The first row also has its kind last, so field order must not
    // matter.
    const std::vector<Case> cases = {
        {R"({"base_url":"u","api_key":"k","model":"m","masked":true,"kind":"open_ai_compatible"})", "Ворна"},
        {R"({"kind":"open_ai_compatible","base_url":"u","api_key":"k","model":"m","masked":false})", "OpenAI-совместимый"},
        {R"({"kind":"giga_chat","auth_key":"k","scope":"GIGACHAT_API_PERS","model":"m"})", "GigaChat"},
        {R"({"kind":"anthropic","api_key":"k","model":"m"})", "Claude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<platform::MemoryCredentialStore>();
        // The store's write returns a value that is false on success, hence ASSERT_FALSE.
        ASSERT_FALSE(fresh->write("gateway", c.setting));  // an older separate entry
        Vault v(fresh);
        auto loaded = load_gateways(v);
        ASSERT_TRUE(loaded.ok()) << loaded.error().text();
        ASSERT_EQ(loaded->items.size(), 1u);
        EXPECT_EQ(loaded->items[0].id, "p1");
        EXPECT_EQ(loaded->items[0].name, c.name);
        EXPECT_EQ(loaded->default_id, "p1");

        // A second vault on the same store stands for the next start of the program. It must find
        // the list already saved and the older setting gone, both from the vault and as a separate
        // entry.
        Vault next_run(fresh);
        EXPECT_FALSE(*next_run.get_text("gateway"));
        EXPECT_EQ(next_run.get_text("providers")->value_or(""), loaded->serialize());
        EXPECT_EQ(fresh->entries().count("gateway"), 0u);
    }
}

TEST_F(GatewayListTest, StoredListWinsAndABadSettingWritesNothing) {
    Providers stored;
    upsert_entry(stored, entry("p9"));
    ASSERT_TRUE(save_gateways(vault, stored).ok());
    const std::string older = R"({"kind":"anthropic","api_key":"k","model":"m"})";
    ASSERT_TRUE(vault.put_text("gateway", older).ok());
    // With a list already stored, the older setting is neither merged in nor removed.
    EXPECT_EQ(*load_gateways(vault), stored);
    EXPECT_EQ(vault.get_text("gateway")->value_or(""), older);

    Vault other(std::make_shared<platform::MemoryCredentialStore>());
    // A setting that cannot be read makes the load fail, and no list is saved in its place.
    ASSERT_TRUE(other.put_text("gateway", R"({"kind":"OpenAI"})").ok());
    auto refused = load_gateways(other);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().text().starts_with("json: unknown variant `OpenAI`")) << refused.error().text();
    EXPECT_FALSE(*other.get_text("providers"));
}

TEST(GatewayListRules, UpsertAndRemove) {
    Providers list;
    // An entry with an empty id is given one made of "p" and digits, and becomes the default
    // because the list had none.
    upsert_entry(list, entry(""));
    ASSERT_EQ(list.items.size(), 1u);
    const std::string generated = list.items[0].id;
    // The length check is needed because a bare "p" has nothing after it, so find_first_not_of
    // would return npos for it as well.
    EXPECT_TRUE(generated.size() > 1 && generated[0] == 'p' &&
                generated.find_first_not_of("0123456789", 1) == std::string::npos)
        << generated;
    EXPECT_EQ(list.default_id, generated);

    list = Providers{{entry("a"), entry("b"), entry("c")}, "b"};
    auto replacement = entry("b");
    replacement.name = "Новое имя";
    // An entry with a known id is replaced where it stands, so the order and the default stay as
    // they were.
    upsert_entry(list, replacement);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.items[1].name, "Новое имя");
    EXPECT_EQ(list.default_id, "b");

    // Removing the default hands the role to the first remaining entry, here "a". Removing "c"
    // afterwards leaves the default alone.
    remove_entry(list, "b");
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.default_id, "a");
    remove_entry(list, "c");
    EXPECT_EQ(list.default_id, "a");

    // The default names an entry that is not in the list. Removing that id takes nothing out, but
    // the default still moves to "a".
    list = Providers{{entry("a"), entry("b")}, "gone"};
    remove_entry(list, "gone");
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.default_id, "a");

    list = Providers{{entry("a")}, "a"};
    // With the last entry gone there is nothing to point at, so the default becomes null.
    remove_entry(list, "a");
    EXPECT_EQ(list.serialize(), R"({"items":[],"defaultId":null})");
}

TEST_F(GatewayListTest, CommandsChangingTheListAtOnceLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kCommandsEach = 5;
    // Holds the threads until all eight have arrived, so that their changes overlap as much as
    // possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kCommandsEach; ++i) {
                auto saved = change_gateways(vault, [&](Providers& list) {
                    // Thread and loop numbers make each id unique, such as p3-4, so no upsert
                    // replaces another and 8 times 5 commands must leave 40 entries. A load and
                    // save that did not exclude the other threads would lose some of them.
                    upsert_entry(list, entry("p" + std::to_string(t) + "-" + std::to_string(i)));
                    return Status{};
                });
                EXPECT_TRUE(saved.ok());
            }
        });
    for (auto& t : threads) t.join();

    auto loaded = load_gateways(*std::make_unique<Vault>(store));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->items.size(), static_cast<std::size_t>(kThreads * kCommandsEach));

    // A refused change saves nothing.
    const auto writes = store->counts().writes;
    // The callback empties the list before it refuses, so the test would notice if the changed
    // list were saved despite the error.
    auto refused = change_gateways(vault, [](Providers& list) -> Status {
        list.items.clear();
        return CoreError::other("нет такого провайдера");
    });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(store->counts().writes, writes);
}

}  // namespace
}  // namespace vrk::secrets
