// A store for the selection tests: the mail tests' store with the user's own
// account registered first, and letters that name only what a test is about.
// Letters come from a partner the day before, classed "person", unless a test
// says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {

// 2024-06-12 12:00 UTC, a Wednesday.
inline constexpr std::int64_t kNow = 1'718'193'600;
inline constexpr std::int64_t kDay = 86'400;

struct Letter : SeedLetter {
    Letter() {
        from_addr = "client@partner.ru";
        date = kNow - kDay;
        cls = "person";
    }
};

class AnalysisStore : public ::testing::Test, public MailStore {
protected:
    void SetUp() override { account("a1", "me@corp.ru", "Андрей Петров"); }

    std::int64_t count(const std::string& sql) {
        auto conn = store().lock();
        auto n = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(n.ok()) << sql;
        return n.ok() ? *n : -1;
    }

    // One of the user's accounts, with the name the user signs with.
    void account(const std::string& id, const std::string& email, const std::string& sender_name = "") {
        auto conn = store().lock();
        auto done = conn->execute(
            "INSERT INTO accounts (id, provider, email, label, created_at, sender_name) VALUES (?1, 'custom', ?2, ?1, "
            "?3, ?4)",
            {id, email, static_cast<std::int64_t>(++accounts_), sender_name});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

private:
    int accounts_ = 0;
};

}  // namespace vrk::test
