// The CalDAV links in the store: which calendar is the default after saves in
// any order, what a save with fewer calendars leaves, and the order and names
// of the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::calendar::caldav {
namespace {

class CaldavAccounts : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        store_ = std::make_unique<store::Store>(std::move(*opened));
    }

    void save(const std::vector<DavCalendar>& calendars,
              const std::string& url = "https://dav.example.org") {
        auto saved = save_caldav_account(*store_, "a", url, "anna@example.org", calendars);
        ASSERT_TRUE(saved.ok()) << saved.error().text();
    }

    // "href name color enabled default" of each calendar of the one account, in listed order.
    std::vector<std::string> listed() {
        auto accounts = list_caldav_accounts(*store_);
        EXPECT_TRUE(accounts.ok());
        std::vector<std::string> out;
        if (!accounts.ok() || accounts->size() != 1) return out;
        for (const auto& c : accounts->front().calendars)
            out.push_back(c.href + " " + c.name + " " + c.color + " " + (c.enabled ? "on" : "off") +
                          (c.is_default ? " default" : ""));
        return out;
    }

    test::TempDir dir_;
    std::unique_ptr<store::Store> store_;
};

TEST_F(CaldavAccounts, TheFirstStoredCalendarBecomesTheDefaultOnlyWhenNoneIs) {
    save({{"/c/", "Ц", ""}, {"/a/", "А", "#1"}, {"/b/", "Б", ""}});
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"/c/ Ц  on default", "/a/ А #1 on", "/b/ Б  on"}));

    save({{"/b/", "Б", ""}, {"/a/", "А2", "#2"}});  // another order, a new name, /c/ missing
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"/c/ Ц  on default", "/a/ А2 #2 on", "/b/ Б  on"}));

    {
        auto conn = store_->lock();
        ASSERT_TRUE(conn->execute("UPDATE caldav_calendars SET is_default = 0, enabled = 0").ok());
    }
    save({{"/d/", "Stalwart Calendar", ""}});
    // Sorted by the stored name, shown under the name for the user.
    EXPECT_EQ(listed(), (std::vector<std::string>{"/c/ Ц  off default", "/d/ Ворна Календарь  on",
                                                  "/a/ А2 #2 off", "/b/ Б  off"}));
}

TEST_F(CaldavAccounts, ReconnectingRenewsTheLinkButKeepsItsLastSync) {
    save({{"/a/", "А", ""}});
    {
        auto conn = store_->lock();
        ASSERT_TRUE(
            conn->execute(
                    "UPDATE caldav SET enabled = 0, last_sync = 1700000000, status = 'нет связи'")
                .ok());
    }
    save({}, "https://other.example.org");
    auto accounts = list_caldav_accounts(*store_);
    ASSERT_TRUE(accounts.ok());
    ASSERT_EQ(accounts->size(), 1u);
    const auto& link = accounts->front();
    EXPECT_EQ(link.url, "https://other.example.org");
    EXPECT_TRUE(link.enabled);
    EXPECT_EQ(link.last_sync, 1700000000);
    EXPECT_EQ(link.status, "");
    EXPECT_EQ(link.calendars.size(), 1u);
}

}  // namespace
}  // namespace vrk::calendar::caldav
