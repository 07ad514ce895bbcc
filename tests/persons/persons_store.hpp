// A store for the persons tests: the mail tests' store with the user's mailboxes,
// directory rows and contact figures written in one line each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {

class PersonsStore : public ::testing::Test, public MailStore {
protected:
    // One of the user's mailboxes; the first made comes first in the list.
    void account(const std::string& id, const std::string& email) {
        exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('" + id + "', 'custom', '" + email +
             "', '" + id + "', " + std::to_string(++accounts_) + ")");
    }

    // A directory row; a person's alias names its person's main address.
    void directory(const std::string& email, const std::string& kind, const std::string& name,
                   const std::string& primary) {
        exec("INSERT INTO directory (email, account_id, kind, name, primary_email, updated_at) VALUES ('" + email +
             "', 'a1', '" + kind + "', '" + name + "', '" + primary + "', 0)");
    }

    void contact(const std::string& email, const std::string& name, std::int64_t received, std::int64_t sent,
                 std::int64_t last_at, const std::string& title = "", const std::string& org = "") {
        auto conn = store().lock();
        auto done = conn->execute(
            "INSERT INTO contacts (email, name, received, sent, last_at, title, org) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "?7)",
            {email, name, received, sent, last_at, title, org});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

private:
    int accounts_ = 0;
};

}  // namespace vrk::test
