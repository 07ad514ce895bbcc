// The organisation's Telegram proxy: when a new address is held and saved,
// when the client reconnects and when the front end hears of it.
#include <gtest/gtest.h>

#include "app/secrets/telegram_records.hpp"
#include "app/secrets/vault.hpp"
#include "app/telegram/org_proxy_update.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/org_models/org_models_bed.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

class CountingClient final : public telegram::TgClientControl {
public:
    boost::asio::awaitable<void> restart() override {
        ++restarts;
        co_return;
    }
    boost::asio::awaitable<void> announce_status(events::EventSink& events) override {
        events.deliver("tg-status", "{}");
        co_return;
    }
    int restarts = 0;
};

struct ProxyBed {
    explicit ProxyBed(std::string mode = "org", secrets::OrgProxy held = {}) {
        auto cache = telegram::TgStore::open(dir.path() / "telegram.sqlite");
        EXPECT_TRUE(cache.ok());
        tg = std::make_unique<telegram::TgState>(*cache, telegram::TgSettings{"http://own:1", mode, true},
                                                 std::move(held), false, 0);
    }
    void offer(const std::string& proxy, const std::string& space) {
        telegram::OrgProxyServices services{tg.get(), &client, &vault, &runtime, &events};
        runtime.block_on(telegram::apply_org_tg_proxy(services, proxy, space));
    }
    std::optional<secrets::OrgProxy> stored() { return secrets::vault_get_org_proxy(vault).value(); }

    TempDir dir;
    std::shared_ptr<platform::MemoryCredentialStore> credentials = std::make_shared<platform::MemoryCredentialStore>();
    secrets::Vault vault{credentials};
    std::unique_ptr<telegram::TgState> tg;
    CountingClient client;
    RecordedEvents events;
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

TEST(OrgTelegramProxy, HeldSavedAndAppliedOnlyWhenItChanges) {
    ProxyBed bed;
    bed.offer("  socks5://u:p@proxy.corp:1080 ", "A");
    EXPECT_EQ(bed.tg->org_proxy(), (secrets::OrgProxy{"socks5://u:p@proxy.corp:1080", "A"}));
    EXPECT_EQ(bed.stored(), bed.tg->org_proxy());
    EXPECT_EQ(bed.client.restarts, 1);
    EXPECT_EQ(bed.events.count("tg-status"), 1u);

    bed.offer("socks5://u:p@proxy.corp:1080", "A");  // the same without the spaces
    bed.offer("", "B");                              // another space cannot clear A's proxy
    EXPECT_EQ(bed.events.count("tg-status"), 1u);
    EXPECT_EQ(bed.tg->org_proxy().url, "socks5://u:p@proxy.corp:1080");

    bed.offer("socks5://u:new@proxy.corp:1080", "A");  // only the password: saved, no reconnection
    EXPECT_EQ(bed.stored()->url, "socks5://u:new@proxy.corp:1080");
    EXPECT_EQ(bed.client.restarts, 1);
    EXPECT_EQ(bed.events.count("tg-status"), 2u);

    bed.offer("", "A");  // A clears its own: back to the user's proxy
    EXPECT_EQ(bed.stored(), std::nullopt);
    EXPECT_EQ(bed.tg->proxy_mode(), (telegram::TgState::EffectiveProxy{"http://own:1", "own"}));
    EXPECT_EQ(bed.client.restarts, 2);
    EXPECT_EQ(bed.events.count("tg-status"), 3u);
}

TEST(OrgTelegramProxy, OwnModeKeepsTheConnectionAndAFailedSaveIsLogged) {
    ProxyBed bed("own");
    LogCapture log("telegram");
    bed.credentials->fail_on(platform::MemoryCredentialStore::Operation::Write, "vault");
    bed.offer("http://org:3128", "A");
    EXPECT_EQ(bed.tg->org_proxy().url, "http://org:3128");
    EXPECT_EQ(bed.client.restarts, 0);
    EXPECT_EQ(bed.events.count("tg-status"), 1u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines()[0].starts_with("warning telegram: прокси организации не сохранён: ")) << log.lines()[0];
}

}  // namespace
}  // namespace vrk::test
