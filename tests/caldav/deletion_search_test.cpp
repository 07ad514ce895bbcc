// Deleting a meeting on a calendar server whose answers are scripted: a
// server that fails the UID search still gives the copy up through the window
// around its start, and without a known start the deletion is cleared with
// nothing removed; a copy whose two DELETEs fail keeps the deletion pending.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/event_deletion_push.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/caldav/scripted_dav_server.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::calendar {
namespace {

constexpr const char* kAnna = "custom:anna@example.org";
constexpr std::int64_t kStart = 2'000'000'000;

std::string found(const std::string& uid) {
    return R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)"
           "<d:response><d:href>/cal/work/moved.ics</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag>"
           "<c:calendar-data>BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" +
           uid + "\r\nEND:VEVENT\r\nEND:VCALENDAR</c:calendar-data></d:prop></d:propstat></d:response></d:multistatus>";
}

class DeletionSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = store::Store::open_file((dir_.path() / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        state_ = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        ASSERT_TRUE(mail::insert_account(state_->store(), kAnna, mail::MailProvider::Custom, "anna@example.org", "Анна"));
        sign_in_->vault = &vault_;
        managed_.manage(sign_in_);
    }

    // One pending deletion of "vorna-1" whose stored href answers 404; the
    // server answers every other request with `answer`.
    struct Outcome {
        std::vector<std::string> failures;
        std::vector<std::string> requests;  // method and path
        std::int64_t pending = -1;
    };
    Outcome run(std::int64_t start, std::function<test::ScriptedAnswer(const test::SeenRequest&)> answer) {
        test::ScriptedDavServer server([&](const test::SeenRequest& r) {
            if (r.method == "DELETE" && r.path == "/cal/work/vorna-1.ics") return test::ScriptedAnswer{404};
            return answer(r);
        });
        EXPECT_TRUE(caldav::save_caldav_account(state_->store(), kAnna, server.url(), "anna@example.org",
                                                {{"/cal/work/", "Работа", ""}}));
        EXPECT_TRUE(secrets::vault_put_string(vault_, std::string("caldav:") + kAnna, "secret"));
        {
            auto conn = state_->store().lock();
            EXPECT_TRUE(conn->execute("INSERT INTO deleted_events (account_id, uid, href, etag, at, server_pending, "
                                      "start) VALUES (?1, 'vorna-1', '/cal/work/vorna-1.ics', '', 1, 1, ?2)",
                                      {kAnna, start}));
        }
        auto pushed = runtime_.block_on(push_pending_deletions_to_caldav(app_, *state_, kAnna));
        Outcome out;
        EXPECT_TRUE(pushed.ok()) << pushed.error().text();
        if (pushed) out.failures = *pushed;
        for (const auto& r : server.requests()) out.requests.push_back(r.method + " " + r.path);
        auto conn = state_->store().lock();
        out.pending = *conn->query_row("SELECT count(*) FROM deleted_events WHERE server_pending = 1", {},
                                       [](const store::Row& r) { return r.integer(0); });
        return out;
    }

    test::TempDir dir_;
    std::shared_ptr<shell::AppState> state_;
    secrets::Vault vault_{std::make_shared<platform::MemoryCredentialStore>()};
    std::shared_ptr<accounts::SignInServices> sign_in_ = std::make_shared<accounts::SignInServices>();
    shell::Runtime runtime_{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::ManagedStates managed_;
    test::FakeShell shell_;
    shell::AppHandle app_{runtime_, managed_, shell_};
};

// The UID search fails; only the window search (its body holds a time range)
// finds the copy.
test::ScriptedAnswer uid_search_fails(const test::SeenRequest& r) {
    if (r.method != "REPORT") return test::ScriptedAnswer{204};
    if (r.body.find("time-range") == std::string::npos) return test::ScriptedAnswer{500};
    return test::ScriptedAnswer{207, {}, found("vorna-1")};
}

TEST_F(DeletionSearch, AFailedUidSearchFallsBackToTheWindowAroundTheStart) {
    const auto got = run(kStart, uid_search_fails);
    EXPECT_TRUE(got.failures.empty());
    EXPECT_EQ(got.requests, (std::vector<std::string>{"DELETE /cal/work/vorna-1.ics", "REPORT /cal/work/",
                                                      "REPORT /cal/work/", "DELETE /cal/work/moved.ics"}));
    EXPECT_EQ(got.pending, 0);
}

TEST_F(DeletionSearch, WithoutAStartAFailedSearchClearsTheDeletion) {
    const auto got = run(0, uid_search_fails);
    EXPECT_TRUE(got.failures.empty());
    EXPECT_EQ(got.requests, (std::vector<std::string>{"DELETE /cal/work/vorna-1.ics", "REPORT /cal/work/"}));
    EXPECT_EQ(got.pending, 0);
}

TEST_F(DeletionSearch, ACopyThatCannotBeDeletedKeepsTheDeletionPending) {
    const auto got = run(kStart, [](const test::SeenRequest& r) {
        if (r.method == "REPORT") return test::ScriptedAnswer{207, {}, found("vorna-1")};
        return test::ScriptedAnswer{403};
    });
    EXPECT_EQ(got.failures, std::vector<std::string>{"авторизация: календарь не дал удалить встречу (403 Forbidden)"});
    EXPECT_EQ(got.requests, (std::vector<std::string>{"DELETE /cal/work/vorna-1.ics", "REPORT /cal/work/",
                                                      "DELETE /cal/work/moved.ics", "DELETE /cal/work/moved.ics"}));
    EXPECT_EQ(got.pending, 1);
}

}  // namespace
}  // namespace vrk::calendar
