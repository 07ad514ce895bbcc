// The address-book commands through the command table, where no server and no
// vault are needed: the link status as the settings read it, the refusals
// that come before any network work, and the dossier switch's answer and event.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;

// The mail store is a base, not a member, so it is ready before the constructor body takes its
// handle and fills the accounts table. Commands are then called by name on that store.
struct BookCommands : ::testing::Test, MailStore {
    BookCommands() {
        state = std::make_shared<shell::AppState>(handle());
        app.managed().manage(state);
        // The two providers matter: a Gmail mailbox without an address gets the longer refusal
        // that suggests a .vcf file, a custom one gets the short one.
        exec("INSERT INTO accounts (id, provider, email, label, created_at) VALUES "
             "('work', 'custom', 'me@corp.ru', 'Работа', 1), ('home', 'gmail', 'me@gmail.com', 'Дом', 2)");
    }

    // Success and failure are folded into one text: a good answer is the bare JSON, a failure is
    // "error: " and the quoted JSON string, so a single comparison covers both.
    std::string answer(const std::string& name, json args = json::object()) {
        auto a = app.call_and_wait(name, std::move(args));
        return (a.ok ? "" : "error: ") + a.json;
    }

    std::shared_ptr<shell::AppState> state;
    TestApp app{commands::application_commands()};
};

TEST_F(BookCommands, AnswersBeforeAnyNetworkOrVaultWork) {
    const std::string vcf_only =
        R"x(error: "авторизация: укажите адрес сервера контактов (CardDAV) — у Mail.ru и Gmail его нет, )x"
        R"x(выгрузите контакты в файл .vcf")x";
    struct Case {
        const char* name;
        json args;
        std::string answer;
    };
    // The cases share one store. A blank url counts as a missing one, and "nobody" is refused as
    // not found even with no url or an empty text, so the account is looked up first. The x in the
    // raw strings is needed where the text itself holds a closing bracket followed by a quote.
    const std::vector<Case> cases = {
        {"book_links", json::object(), "[]"},
        {"book_sync_now", json::object(), "0"},
        {"book_sync_now", {{"accountId", nullptr}}, "0"},
        {"book_connect", {{"accountId", "home"}, {"password", "x"}}, vcf_only},
        {"book_connect", {{"accountId", "home"}, {"password", "x"}, {"url", " \t"}}, vcf_only},
        {"book_connect",
         {{"accountId", "work"}, {"password", "x"}},
         R"x(error: "авторизация: укажите адрес сервера контактов (CardDAV)")x"},
        {"book_connect", {{"accountId", "nobody"}, {"password", "x"}}, R"(error: "не найдено: nobody")"},
        {"book_import_vcf",
         {{"accountId", "work"}, {"text", "BEGIN:VCARD\nFN:Без почты\nEND:VCARD"}},
         R"(error: "не найдено: контакты с адресами почты в файле")"},
        {"book_import_vcf", {{"accountId", "nobody"}, {"text", ""}}, R"(error: "не найдено: nobody")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        EXPECT_EQ(answer(c.name, c.args), c.answer);
    }
    // Neither a refusal nor a sync with nothing to do announces a change.
    EXPECT_EQ(app.shell().count("contacts-updated"), 0u);
}

TEST_F(BookCommands, TheLinkStatusAndTheDossierSwitch) {
    exec("INSERT INTO book_links (account_id, kind, url, username, last_sync, status, count) "
         "VALUES ('work', 'vcf', '', '', 5, '', 3)");
    // One row is the mailbox's own address, which is left out of "own": three rows give 2, while
    // "count" is the 3 stored with the link.
    exec("INSERT INTO book (account_id, email, name) VALUES ('work', 'me@corp.ru', 'Я'), "
         "('work', 'vera@client.ru', 'Вера'), ('work', 'gleb@client.ru', 'Глеб')");
    EXPECT_EQ(answer("book_links"),
              R"([{"accountId":"work","kind":"vcf","url":"","lastSync":5,"status":"","count":3,"toDossier":true,)"
              R"("work":false,"inDirectory":0,"own":2,"ownInDossier":0}])");

    // Switching on answers with the number of people added, Вера and Глеб.
    EXPECT_EQ(answer("book_set_dossier", {{"accountId", "work"}, {"on", true}}), "2");
    EXPECT_EQ(app.shell().count("contacts-updated"), 1u);
    EXPECT_NE(answer("book_links").find(R"("own":2,"ownInDossier":2})"), std::string::npos);
    EXPECT_EQ(answer("book_set_dossier", {{"accountId", "work"}, {"on", false}}), "0");
    EXPECT_NE(answer("book_links").find(R"("toDossier":false,)"), std::string::npos);
    // A mailbox without a link: nobody added, the event all the same.
    EXPECT_EQ(answer("book_set_dossier", {{"accountId", "home"}, {"on", true}}), "0");
    // On, off and the call for the mailbox without a link make three events; the call below, which
    // lacks "on", fails and adds none.
    EXPECT_EQ(app.shell().count("contacts-updated"), 3u);
    EXPECT_TRUE(answer("book_set_dossier", {{"accountId", "work"}}).starts_with("error: "));
    EXPECT_EQ(app.shell().count("contacts-updated"), 3u);
}

}  // namespace
}  // namespace vrk::test
