// What the synchronisation tests share: a fresh store with one custom account
// whose servers are the test Dovecot (or a relay in front of it), a blocking
// pool for parsing and store work, the recording event sink, and quick ways
// to fill a Dovecot folder and to read what the store holds.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/events/recording_sink.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/letters/store_open_hooks.hpp"
#include "core/store/store.hpp"
#include "core/sync/mailbox_sync.hpp"
#include "core/sync/sync_services.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/mail_server.hpp"
#include "tests/store/store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

inline constexpr std::int64_t kMarch2026 = 1772668800;  // 2026-03-05 00:00:00 UTC

inline store::Store open_test_store(const TempDir& dir) {
    auto opened = store::Store::open_file((dir / "vrk.sqlite").string(), mail::store_open_hooks());
    if (!opened) throw std::runtime_error(opened.error().text());
    return std::move(*opened);
}

// Letters named "<stem> <n>" with Message-IDs "<stem-n@example.org>", dated a
// minute apart from `first_date` on.
inline std::vector<std::string> numbered_letters(const std::string& stem, int count,
                                                 std::int64_t first_date = kMarch2026) {
    std::vector<std::string> letters;
    for (int i = 0; i < count; ++i)
        letters.push_back(make_letter(stem + " " + std::to_string(i),
                                      "<" + stem + "-" + std::to_string(i) + "@example.org>",
                                      first_date + 60 * i));
    return letters;
}

// APPEND of many letters at once (MULTIAPPEND), a hundred a command.
inline void append_many(boost::asio::io_context& io, mail::ImapSession& session,
                        const std::string& folder, const std::vector<std::string>& letters) {
    for (std::size_t start = 0; start < letters.size(); start += 100) {
        mail::imap::Command append("APPEND");
        append.string(folder);
        for (std::size_t i = start; i < std::min(letters.size(), start + 100); ++i)
            append.literal(letters[i]);
        must_run(io, session, append);
    }
}

class SyncTest : public ::testing::Test {
  protected:
    // `login` is one of the test Dovecot's users, different in every test.
    void use_account(const std::string& login, std::uint16_t port = 0) {
        login_ = login;
        mail::Servers servers;
        servers.imap_host = "127.0.0.1";
        servers.imap_port = port != 0 ? port : MailServer::get().port();
        servers.smtp_host = "127.0.0.1";
        mail::set_custom_servers(login, servers);
        auto added =
            mail::insert_account(store_, account_id(), mail::MailProvider::Custom, login, login, 1);
        ASSERT_TRUE(added) << added.error().text();
    }
    std::string account_id() const { return "custom:" + login_; }

    mail::ImapSession owner_session() { return open_session(io_, login_); }

    sync::SyncServices services() {
        sync::SyncServices s{store_, blocking_.get_executor()};
        s.run_second = run_second_;
        s.utc_now = [] { return kMarch2026; };
        return s;
    }

    sync::MailboxRunHooks hooks() {
        sync::MailboxRunHooks h;
        h.fresh_credentials =
            [](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
            co_return mail::ImapAuth(mail::ImapAuth::Password{kMailPassword});
        };
        h.stop = [] { return false; };
        h.reporter.now_ms = [this] { return clock_ms_; };
        return h;
    }

    Result<sync::FolderSyncResult> run_sync(const sync::MailboxRunHooks& h) {
        return run_async(io_, sync::sync_mailbox(services(), events_, account_id(), h));
    }
    Result<sync::FolderSyncResult> run_sync() { return run_sync(hooks()); }

    // The subjects of the folder's stored letters, by UID.
    std::vector<std::string> stored_subjects(const std::string& folder) {
        auto conn = store_.lock();
        auto rows = conn->query_rows(
            "SELECT m.subject FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id "
            "WHERE b.account_id = ?1 AND b.name = ?2 ORDER BY m.uid",
            {account_id(), folder}, [](const store::Row& r) { return r.text(0); });
        EXPECT_TRUE(rows) << rows.error().text();
        return rows ? *rows : std::vector<std::string>{};
    }
    std::int64_t count(const std::string& sql) { return scalar(store_, sql); }

    TempDir dir_;
    store::Store store_ = open_test_store(dir_);
    boost::asio::io_context io_;
    boost::asio::thread_pool blocking_{2};
    events::RecordingSink events_;
    std::int64_t clock_ms_ = 1'000'000;
    mail::DeadlineSecond run_second_ = mail::kRealSecond;
    std::string login_;
};

}  // namespace vrk::test
