// A store with accounts, folders and letters made for the mail tests: each
// letter names its account and folder role, and what it does not name takes a
// plain default, so a test shows only what matters to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

struct SeedLetter {
    std::string account = "a1";
    std::string role = "inbox";
    std::optional<std::int64_t> uid;  // the next free one when absent
    std::string from_name;
    std::string from_addr = "sender@corp.ru";
    std::string to = "me@corp.ru";
    std::string cc;
    std::string subject = "Тема";
    std::string snippet;
    std::string body;
    std::int64_t date = 1'700'000'000;
    bool seen = false;
    std::string attachments = "[]";
    std::optional<std::string> thread_key;
    std::optional<std::string> pending;
    std::optional<std::string> message_id;
    std::string refs;
    std::optional<std::string> body_html;
    bool full_loaded = false;
    std::string cls;  // the letter's class; unclassed when empty
};

class MailStore {
public:
    MailStore() {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        if (!opened) throw std::runtime_error(opened.error().text());
        store_ = std::make_shared<store::Store>(std::move(*opened));
    }

    store::Store& store() { return *store_; }
    std::string file() const { return (dir_ / "vrk.sqlite").string(); }
    // For a test that hands the store to the application state.
    std::shared_ptr<store::Store> handle() { return store_; }

    void exec(const std::string& sql) {
        auto conn = store_->lock();
        auto status = conn->exec_batch(sql);
        ASSERT_TRUE(status.ok()) << status.error().text() << "\n" << sql;
    }

    // The folder of `role` of the account, made (with the account) when missing.
    std::int64_t mailbox(const std::string& account, const std::string& role) {
        auto key = std::make_pair(account, role);
        if (auto it = mailboxes_.find(key); it != mailboxes_.end()) return it->second;
        auto conn = store_->lock();
        EXPECT_TRUE(conn->execute("INSERT OR IGNORE INTO accounts (id, provider, email, label, created_at) "
                                  "VALUES (?1, 'custom', ?1 || '@corp.ru', ?1, 0)",
                                  {account})
                        .ok());
        EXPECT_TRUE(
            conn->execute("INSERT INTO mailboxes (account_id, name, role) VALUES (?1, ?2, ?2)", {account, role}).ok());
        return mailboxes_[key] = conn->last_insert_rowid();
    }

    std::int64_t add(const SeedLetter& l) {
        const std::int64_t box = mailbox(l.account, l.role);
        auto conn = store_->lock();
        auto done = conn->execute(
            "INSERT INTO messages (account_id, mailbox_id, uid, message_id, from_name, from_addr, to_addrs, cc_addrs, "
            "subject, date, snippet, body_text, attachments, seen, thread_key, pending, refs, body_html, full_loaded, "
            "class) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
            {l.account, box, l.uid.value_or(++next_uid_), l.message_id, l.from_name, l.from_addr, l.to, l.cc,
             l.subject, l.date, l.snippet, l.body, l.attachments, l.seen ? 1 : 0, l.thread_key, l.pending, l.refs,
             l.body_html, l.full_loaded ? 1 : 0, l.cls});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return conn->last_insert_rowid();
    }

    std::int64_t add_alert(std::int64_t letter, const std::string& status, const std::string& payload) {
        auto conn = store_->lock();
        auto done = conn->execute(
            "INSERT INTO alerts (message_id, kind, status, payload, created_at) VALUES (?1, 'requisites_changed', ?2, "
            "?3, 0)",
            {letter, status, payload});
        EXPECT_TRUE(done.ok()) << done.error().text();
        return conn->last_insert_rowid();
    }

private:
    TempDir dir_;
    std::shared_ptr<store::Store> store_;
    std::map<std::pair<std::string, std::string>, std::int64_t> mailboxes_;
    std::int64_t next_uid_ = 0;
};

// A requisites-change payload as the requisites scan stores it.
inline constexpr const char* kChangePayload =
    R"({"counterparty":"ООО \"Ромашка\"","before":{"inn":"0123456789","bik":"044525225",)"
    R"("account":"40702810000000000001"},"after":{"inn":null,"bik":"044525974","account":"40702810000000000002"},)"
    R"("recipientTypeChanged":false,"priorEvidence":3})";

}  // namespace vrk::test
