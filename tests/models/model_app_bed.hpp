// The application around a fresh store with one custom mailbox and its inbox, whose
// model providers live in a vault in memory and whose model clock is the gateway bed's
// (its scripted HTTPS fake plays the providers): where the tests of the model commands
// and of the letter analysis start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/commands/command_list.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::test {

struct ModelAppBed : ::testing::Test {
    using json = nlohmann::json;

    ModelAppBed(const std::string& box, const std::string& sender_name) {
        auto opened = store::Store::open_file((bed.dir.path() / "vrk.sqlite").string());
        EXPECT_TRUE(opened.ok());
        state = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        state->models().use_vault(vault);
        state->models().use_clock(bed.clock);
        app.managed().manage(state);
        EXPECT_TRUE(mail::insert_account(state->store(), box, mail::MailProvider::Custom, "me@mail.ru", sender_name, 1).ok());
        exec("INSERT INTO mailboxes (id, account_id, name, role) VALUES (1, '" + box + "', 'INBOX', 'inbox')");
    }

    void exec(const std::string& sql) {
        auto done = state->store().lock()->exec_batch(sql);
        ASSERT_TRUE(done.ok()) << done.error().text();
    }
    // The answer's JSON, or "error: " and its text.
    json call(const std::string& name, json args = json::object()) {
        auto a = app.call_and_wait(name, std::move(args));
        auto value = json::parse(a.json);
        if (a.ok) return value;
        return "error: " + value.get<std::string>();
    }

    GatewayBed bed;
    std::shared_ptr<platform::MemoryCredentialStore> credentials = std::make_shared<platform::MemoryCredentialStore>();
    secrets::Vault vault{credentials};
    std::shared_ptr<shell::AppState> state;
    TestApp app{commands::application_commands()};
};

}  // namespace vrk::test
