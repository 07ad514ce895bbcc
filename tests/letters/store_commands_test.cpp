// The reading commands that need no server, over a seeded store: important
// letters, VIP stops, alert statuses and the tag they give, folders and their
// counts, renaming, the history switch, opening a letter that lives only here,
// and removing a mailbox with everything kept for it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/accounts/account_sync_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/letters/letter_files.hpp"
#include "app/commands/command_list.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "core/time/unix_time.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/account_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/store/store_fixture.hpp"
#include "tests/support/secret_service.hpp"

namespace vrk::test {
namespace {

// Commands run through the application's real command list against a seeded store, with no mail
// server behind them. The tests put rows in through mail, ask through call or failure, and look at
// the result through scalar or a second command. State is managed in the constructor, before a
// command can ask for it.
class StoreCommands : public ::testing::Test {
protected:
    StoreCommands() { app.managed().manage(state); }

    json::Value call(std::string name, json::Value args = json::Value::object()) {
        return answered(app, std::move(name), std::move(args));
    }
    // For commands that must be refused: gives the error text, which the tests compare word for
    // word.
    std::string failure(std::string name, json::Value args) {
        return refused(app, std::move(name), std::move(args));
    }
    // The test:: prefix is needed, because inside the class the plain name would find this method
    // and not the free function.
    std::int64_t scalar(const std::string& sql) { return test::scalar(mail.store(), sql); }

    // Declared before state, which is built from its handle; the store is thus made first and
    // destroyed last.
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    TestApp app{commands::application_commands()};
};

TEST_F(StoreCommands, ImportantLettersOfTheChosenMailboxes) {
    const std::int64_t now = time::unix_seconds_now();
    const auto mine = mail.add({.to = "a1@corp.ru", .body = "Прошу прислать отчёт.", .date = now - 100});
    const auto theirs = mail.add({.account = "a2", .to = "a2@corp.ru", .body = "Прошу подписать.", .date = now - 200});
    // Ten days old, so it is outside the default window; asking for 30 days below brings it in and
    // makes three letters.
    mail.add({.to = "a1@corp.ru", .body = "Прошу прислать отчёт.", .date = now - 10 * 86'400});  // too old
    // Recent but without a request in its text, so it stays out even of the 30-day answer.
    mail.add({.body = "Добрый день.", .date = now - 300});                                      // scores too low

    EXPECT_EQ(call("important_ids"), (json::Value{mine, theirs}));
    // An empty list of accounts means no filter, the same as leaving the argument out.
    EXPECT_EQ(call("important_ids", {{"accounts", json::Value::array()}}), (json::Value{mine, theirs}));
    EXPECT_EQ(call("important_ids", {{"accounts", {"a2"}}}), json::Value{theirs});
    // Account ids are compared with regard to case: "A2" is not a2. Unknown ids give an empty list
    // and no error.
    EXPECT_EQ(call("important_ids", {{"accounts", {"A2", "zz"}}}), json::Value::array());
    EXPECT_EQ(call("important_ids", {{"days", 30}}).size(), 3u);
}

// Only the window's letters are classed before the answer; the rest of the
// store follows in the background, after every call that finds some unclassed.
TEST_F(StoreCommands, TheLettersOutsideTheWindowAreClassedAfterTheAnswer) {
    const std::int64_t now = time::unix_seconds_now();
    const auto unclassed = [&] { return scalar("SELECT COUNT(*) FROM messages WHERE class = ''"); };
    mail.add({.to = "a1@corp.ru", .body = "Прошу прислать отчёт.", .date = now - 100});
    // The second round shows that the background work starts again after it has once finished, and
    // not just on the first call.
    for (int round = 1; round <= 2; ++round) {
        mail.add({.from_addr = "news@shop.ru", .subject = "Скидки недели", .date = now - 40 * 86'400});
        // Without an unclassed letter at this point, the zero at the end of the round would prove
        // nothing.
        ASSERT_GE(unclassed(), 1);
        call("important_ids");
        // Blocks while the flag is true. The flag must be up before the command answers, or this
        // would return at once and the count could be read too early.
        state->classing_letters().wait(true);
        EXPECT_EQ(unclassed(), 0) << "round " << round;
    }
}

TEST_F(StoreCommands, AVipStopIsForGoodAndKeepsTheFirstTime) {
    const auto letter = mail.add({.message_id = "<v1@corp.ru>"});
    mail.add({.role = "trash", .message_id = "<gone@corp.ru>"});
    EXPECT_EQ(call("vip_stop_mid", {{"mid", "v1@corp.ru"}}), true);
    // A time of 5 cannot come from the clock, so if the second stop wrote the time again the check
    // below would see it.
    mail.exec("UPDATE vip_nudges SET new_at = 5");
    // The doubled brackets must lead to the same letter, and so to the row that is already there.
    EXPECT_EQ(call("vip_stop_mid", {{"mid", "<<v1@corp.ru>>"}}), true);
    EXPECT_EQ(scalar("SELECT new_at FROM vip_nudges WHERE message_id = " + std::to_string(letter)), 5);
    // A stop is kept as 99 in reminds.
    EXPECT_EQ(scalar("SELECT reminds FROM vip_nudges"), 99);
    EXPECT_EQ(call("vip_stop_mid", {{"mid", "gone@corp.ru"}}), false) << "a letter only in the trash";
    // The refused letter from the trash left no row behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vip_nudges"), 1);
}

// The tag is worked out from the alert's status each time the list is asked for: open gives it,
// verified takes it away, and open again brings it back.
TEST_F(StoreCommands, AnAlertsStatusDecidesTheWarningTag) {
    const auto letter = mail.add({});
    const auto alert = mail.add_alert(letter, "open", kChangePayload);
    const auto tags = [&] { return call("messages")[0].at("tags"); };
    EXPECT_EQ(tags(), json::Value::parse(R"([{"label":"Реквизиты изменились","tone":"warn"}])"));

    EXPECT_EQ(call("resolve_alert", {{"alertId", alert}, {"status", "verified"}}), nullptr);
    EXPECT_EQ(tags(), json::Value::array());
    EXPECT_EQ(call("message", {{"id", letter}, {"peek", true}}).at("alerts")[0].at("status"), "verified");
    call("resolve_alert", {{"alertId", alert}, {"status", "open"}});
    EXPECT_EQ(tags().size(), 1u);

    // Status names are matched with regard to case, and a refused one is reported with the
    // accepted names.
    EXPECT_EQ(failure("resolve_alert", {{"alertId", alert}, {"status", "Verified"}}),
              "invalid args `status` for command `resolve_alert`: unknown variant `Verified`, expected one of "
              "`open`, `verified`, `expected`");
    // An alert id that matches no row is answered like a success.
    EXPECT_EQ(call("resolve_alert", {{"alertId", alert + 100}, {"status", "expected"}}), nullptr);
}

TEST_F(StoreCommands, FoldersAndTheirCounts) {
    mail.mailbox("a1", "inbox");
    // Folder names are stored as IMAP sends them, in modified UTF-7, where "&-" stands for a plain
    // "&". The statistics show them decoded, so 'A&-B' becomes "A&B".
    mail.exec(
        "INSERT INTO mailboxes (account_id, name, role, remote_total) VALUES "
        "('a1', 'Archive', 'archive', 7), ('a1', 'Old & new', 'archive', 0), "
        "('a1', '&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-', 'sent', 2), ('a1', 'A&-B', 'custom', 0);");
    mail.add({});
    mail.add({.pending = "archive"});  // on its way: counted under the archive

    // The two archive folders give one entry here, because this command lists roles without
    // repeats; folder_stats has a line per folder, hence five.
    EXPECT_EQ(call("folders", {{"accountId", "a1"}}), (json::Value{"archive", "custom", "inbox", "sent"}));
    const json::Value stats = call("folder_stats", {{"accountId", "a1"}});
    ASSERT_EQ(stats.size(), 5u);
    // Two letters were added, but the one marked for the archive is no longer counted in the
    // inbox.
    EXPECT_EQ(stats[0], json::Value::parse(R"({"role":"inbox","name":"inbox","stored":1,"remote":0})"));
    EXPECT_EQ(stats[1].at("name"), "Отправленные");
    EXPECT_EQ(stats[2].at("role"), "archive");
    EXPECT_EQ(stats[2].at("stored"), 1);
    EXPECT_EQ(stats[4].at("name"), "A&B");
    EXPECT_EQ(call("folders", {{"accountId", "nobody"}}), json::Value::array());
    EXPECT_EQ(call("folder_stats", {{"accountId", "nobody"}}), json::Value::array());
}

TEST_F(StoreCommands, RenamingAndTheHistorySwitch) {
    mail.mailbox("a1", "inbox");
    const auto label = [&] {
        auto conn = mail.store().lock();
        return *conn->query_row("SELECT label FROM accounts WHERE id = 'a1'", {},
                                [](const store::Row& r) { return r.text(0); });
    };
    // Spaces and tabs alone count as an empty name, and the refusal comes before anything is
    // written.
    EXPECT_EQ(failure("rename_account", {{"accountId", "a1"}, {"label", " \t "}}),
              "авторизация: название не может быть пустым");
    EXPECT_EQ(label(), "a1");
    EXPECT_EQ(call("rename_account", {{"accountId", "a1"}, {"label", "Работа"}}), nullptr);
    EXPECT_EQ(label(), "Работа");
    // Renaming an unknown mailbox changes nothing and is no error.
    EXPECT_EQ(call("rename_account", {{"accountId", "nobody"}, {"label", "Ничей"}}), nullptr);

    // Switching the whole history on starts a synchronisation at once.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> synced;
    auto services = std::make_shared<accounts::AccountSyncServices>();
    // Stands in for the real synchronisation and records which mailbox was asked for. The lock is
    // not held across a suspension, since the body has no co_await.
    services->run = [&](const shell::AppHandle&, shell::AppState&, const std::string& id,
                        events::SyncStopCheck) -> boost::asio::awaitable<Result<sync::FolderSyncResult>> {
        std::lock_guard lock(mu);
        synced.push_back(id);
        cv.notify_all();
        co_return sync::FolderSyncResult{};
    };
    app.managed().manage(services);
    // The fallback text tells a setting that was never written from a stored "0".
    const auto setting = [&] { return mail.store().get_setting("history_all:a1")->value_or("(нет)"); };
    EXPECT_EQ(call("history_all_set", {{"accountId", "a1"}, {"on", false}}), nullptr);
    EXPECT_EQ(setting(), "0");
    EXPECT_EQ(failure("history_all_set", {{"accountId", "a1"}, {"on", "true"}}),
              "invalid args `on` for command `history_all_set`: invalid type: string \"true\", expected a boolean");
    // The string "true" was refused before the store was touched.
    EXPECT_EQ(setting(), "0");
    EXPECT_EQ(call("history_all_set", {{"accountId", "a1"}, {"on", true}}), nullptr);
    EXPECT_EQ(setting(), "1");
    std::unique_lock lock(mu);
    // The run starts apart from the answer, so the test waits for it. The predicate also covers a
    // run that came before the wait began.
    cv.wait(lock, [&] { return !synced.empty(); });
    EXPECT_EQ(synced, std::vector<std::string>{"a1"});
}

TEST_F(StoreCommands, ALetterThatLivesOnlyHereOpensAndIsMarkedHere) {
    // The negative uid marks a letter with no counterpart on the server. Opening it sets seen in
    // the store, but there is nothing to send, so the queue of marks stays empty.
    const auto local = mail.add({.role = "archive", .uid = -5});
    const json::Value opened = call("message", {{"id", local}});
    EXPECT_EQ(opened.at("seen"), true);
    EXPECT_EQ(scalar("SELECT seen FROM messages WHERE id = " + std::to_string(local)), 1);
    EXPECT_TRUE(state->with_seen_queue([](auto& queue) { return queue.empty(); }));
}

// Gives two mailboxes, a1 and a2, the same kinds of belongings: rows, passwords, chat databases,
// letter sources and opened attachments. Tests remove a1, and a2 shows whether the removal reached
// too far.
class RemoveAccount : public StoreCommands {
protected:
    void SetUp() override {
        std::string why_not;
        // The vault writes below need a Secret Service, so a machine without one skips these
        // tests.
        if (!PrivateKeyring::shared(why_not)) GTEST_SKIP() << "нет Secret Service для проверки: " << why_not;
        for (const char* account : {"a1", "a2"}) {
            mail.mailbox(account, "inbox");
            auto conn = mail.store().lock();
            for (const auto& rows : kAccountRows) {
                // Entries without an insert are passed over here, yet the removal test still
                // expects one row of theirs for a2.
                if (!rows.insert) continue;
                auto done = conn->execute(rows.insert, {account});
                ASSERT_TRUE(done.ok()) << rows.table << ": " << done.error().text();
            }
        }
        for (const char* key : {"account:a1", "caldav:a1", "carddav:a1", "org:session:a1", "account:a2"})
            ASSERT_TRUE(secrets::vault_put_string(secrets::app_vault(), key, "секрет"));

        auto chats = chats::ChatState::load(data.path());
        ASSERT_TRUE(chats) << chats.error().text();
        chat_state = *chats;
        app.managed().manage(chat_state);
        // SQLite keeps -wal and -shm files beside a database, and these must go with it. The
        // content is a mere "x", as just the presence of the files is checked.
        for (const char* name : {"a1.sqlite", "a1.sqlite-wal", "a1.sqlite-shm", "a2.sqlite"})
            std::ofstream(data.path() / "chats" / name) << "x";

        // Must name the same folder as sources below; otherwise the command would clean one place
        // and the test look in another.
        files->local_folder = [this]() -> Result<std::filesystem::path> { return data.path() / "local"; };
        app.managed().manage(files);
        for (const char* account : {"a1", "a2"}) {
            ASSERT_TRUE(sources.keep(letter_in(account), "Subject: x\r\n\r\nx").ok());
            const auto opened = sources.attachments_folder(letter_in(account));
            std::filesystem::create_directories(opened);
            std::ofstream(opened / "счёт.pdf") << "x";
        }
    }

    // Set-up and checks both build their paths from this identity, so its fields must stay the
    // same for both.
    static mail::LetterIdentity letter_in(const std::string& account) {
        return {.account_id = account, .folder = "INBOX", .uid_validity = 7, .uid = 1};
    }

    std::int64_t rows_of(const char* table, const char* account) {
        return scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE account_id = '" + account + "'");
    }
    // Names come in the order the events were raised, and the removal test relies on that.
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& [name, payload] : app.shell().events()) names.push_back(name);
        return names;
    }

    // Declared before sources, whose path is taken from it.
    TempDir data;
    std::shared_ptr<chats::ChatState> chat_state;
    std::shared_ptr<letters::LetterFileServices> files = std::make_shared<letters::LetterFileServices>();
    mail::SourceCache sources{data.path() / "local"};
};

TEST_F(RemoveAccount, EverythingKeptForTheMailboxGoesAndOthersStay) {
    EXPECT_EQ(call("remove_account", {{"accountId", "a1"}}), nullptr);
    for (const auto& rows : kAccountRows) {
        // Tasks and protocols outlive their mailbox: their a1 rows stay, while the other tables
        // lose theirs.
        const bool stays = std::string_view(rows.table) == "tasks" || std::string_view(rows.table) == "protocols";
        EXPECT_EQ(rows_of(rows.table, "a1"), stays ? 1 : 0) << rows.table;
        EXPECT_EQ(rows_of(rows.table, "a2"), 1) << rows.table;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts WHERE id = 'a1'"), 0);
    for (const char* key : {"account:a1", "caldav:a1", "carddav:a1", "org:session:a1"})
        EXPECT_EQ(*secrets::vault_get_string(secrets::app_vault(), key), std::nullopt) << key;
    EXPECT_EQ(*secrets::vault_get_string(secrets::app_vault(), "account:a2"), "секрет");
    for (const char* name : {"a1.sqlite", "a1.sqlite-wal", "a1.sqlite-shm"})
        EXPECT_FALSE(std::filesystem::exists(data.path() / "chats" / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(data.path() / "chats" / "a2.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(sources.source_file(letter_in("a1"))));
    EXPECT_FALSE(std::filesystem::exists(sources.attachments_folder(letter_in("a1")) / "счёт.pdf"));
    EXPECT_TRUE(std::filesystem::exists(sources.source_file(letter_in("a2"))));
    EXPECT_TRUE(std::filesystem::exists(sources.attachments_folder(letter_in("a2")) / "счёт.pdf"));

    const auto names = event_names();
    ASSERT_GE(names.size(), 2u);
    // Just the last two names are compared, because other events may come before them.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"contacts-updated", "proposals-updated"}));
}

TEST_F(RemoveAccount, AFailedDeletionIsTheAnswerAndRaisesNoUpdate) {
    // The trigger makes SQLite abort the deletion of the account row, and its message becomes the
    // end of the error text. A TEMP trigger belongs to the connection that made it, so it works
    // here because the command deletes over that same connection.
    mail.exec("CREATE TEMP TRIGGER keep BEFORE DELETE ON accounts BEGIN SELECT RAISE(ABORT, 'занято'); END;");
    EXPECT_EQ(failure("remove_account", {{"accountId", "a1"}}), "хранилище: занято");
    // The letter is still there: a removal that fails at the account row must not leave the
    // mailbox without its letters.
    EXPECT_EQ(rows_of("messages", "a1"), 1);
    const auto names = event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "contacts-updated"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "proposals-updated"), 0);
}

}  // namespace
}  // namespace vrk::test
