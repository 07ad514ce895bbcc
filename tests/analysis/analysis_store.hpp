// A store for the selection tests: the user's accounts with their addresses,
// folders by role, and letters that name only what a test is about. Letters
// come classed "person" unless a test says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

// 2024-06-12 12:00 UTC, a Wednesday.
inline constexpr std::int64_t kNow = 1'718'193'600;
inline constexpr std::int64_t kDay = 86'400;

struct Letter {
    std::string account = "a1";
    std::string role = "inbox";
    std::string from_name;
    std::string from_addr = "client@partner.ru";
    std::string to = "me@corp.ru";
    std::string cc;
    std::string subject = "Тема";
    std::string body;
    std::optional<std::string> body_html;
    std::int64_t date = kNow - kDay;
    std::optional<std::string> thread_key;
    std::optional<std::string> pending;
    std::string cls = "person";
};

class AnalysisStore : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        store_.emplace(std::move(*opened));
        account("a1", "me@corp.ru", "Андрей Петров");
    }

    store::Store& store() { return *store_; }

    void exec(const std::string& sql) {
        auto conn = store_->lock();
        auto status = conn->exec_batch(sql);
        ASSERT_TRUE(status.ok()) << status.error().text() << "\n" << sql;
    }

    std::int64_t count(const std::string& sql) {
        auto conn = store_->lock();
        auto n = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        EXPECT_TRUE(n.ok()) << sql;
        return n.ok() ? *n : -1;
    }

    void account(const std::string& id, const std::string& email, const std::string& sender_name = "") {
        auto conn = store_->lock();
        auto done = conn->execute(
            "INSERT INTO accounts (id, provider, email, label, created_at, sender_name) VALUES (?1, 'custom', ?2, ?1, "
            "?3, ?4)",
            {id, email, static_cast<std::int64_t>(++accounts_), sender_name});
        ASSERT_TRUE(done.ok()) << done.error().text();
    }

    std::int64_t mailbox(const std::string& account, const std::string& role) {
        auto key = std::make_pair(account, role);
        if (auto it = mailboxes_.find(key); it != mailboxes_.end()) return it->second;
        auto conn = store_->lock();
        auto done = conn->execute("INSERT INTO mailboxes (account_id, name, role) VALUES (?1, ?2, ?2)", {account, role});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return mailboxes_[key] = conn->last_insert_rowid();
    }

    std::int64_t add(const Letter& l) {
        const std::int64_t box = mailbox(l.account, l.role);
        auto conn = store_->lock();
        auto done = conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, from_name, from_addr, to_addrs, cc_addrs, subject, "
            "date, body_text, body_html, thread_key, pending, class) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
            {l.account, box, ++uid_, l.from_name, l.from_addr, l.to, l.cc, l.subject, l.date, l.body, l.body_html,
             l.thread_key, l.pending, l.cls});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return conn->last_insert_rowid();
    }

private:
    TempDir dir_;
    std::optional<store::Store> store_;
    std::map<std::pair<std::string, std::string>, std::int64_t> mailboxes_;
    std::int64_t uid_ = 0;
    int accounts_ = 0;
};

}  // namespace vrk::test
