// The directory as the page reads it from the store, with no chats connected:
// colleagues listed once each and never the user's own mailboxes, and the
// per-domain summary that counts a person by its own row only.
#include <gtest/gtest.h>

#include <string>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "core/json/record_reader.hpp"
#include "core/persons/directory_replace.hpp"
#include "tests/commands/command_answers.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

// The directory is put into the store through store_directory(), which reads a JSON answer and
// hands it to replace_directory(), and is then read back through the two commands. Some rows are
// written with plain SQL where an answer would not give the wanted state. No connection is entered
// in the chat state, so the answers must come from the store. Most results are compared as exact
// JSON text, which fixes the order of keys and rows as well as the values.
class DirectoryCommands : public ::testing::Test {
protected:
    DirectoryCommands() {
        chats = *chats::ChatState::load(data.path(), 0);
        app.managed().manage(state);
        app.managed().manage(chats);
    }
    // A failed ASSERT leaves this helper alone and not the calling test, which then goes on with
    // the directory not stored.
    void store_directory(const std::string& account, const std::string& answer, std::int64_t now) {
        auto directory = json::read_json<persons::Directory>(std::string_view(answer));
        ASSERT_TRUE(directory.ok()) << directory.error().text();
        ASSERT_TRUE(persons::replace_directory(*mail.handle(), account, *directory, now).ok());
    }

    // Declaration order matters: state is built from mail.handle(), so mail comes before it, and
    // app, declared last, is destroyed first.
    TempDir data;
    MailStore mail;
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>(mail.handle());
    std::shared_ptr<chats::ChatState> chats;
    TestApp app{commands::application_commands()};
};

TEST_F(DirectoryCommands, AnEmptyDirectoryAnswersNothingAndZeroCounts) {
    EXPECT_EQ(answered(app, "directory_people"), json::Value::array());
    // With no rows at all the summary still carries every key, with 0 as the time of the last
    // update.
    EXPECT_EQ(app.call_and_wait("directory_info").json, R"({"people":0,"services":0,"domains":[],"updated":0})");
}

TEST_F(DirectoryCommands, ColleaguesAndDomainsCountEachPersonOnce) {
    mail.mailbox("me", "inbox");
    mail.exec("UPDATE accounts SET email = 'Me@Corp.RU' WHERE id = 'me'");
    store_directory("me", R"({"source": "ldap", "people": [
        {"email": "boris@corp.ru", "name": "Борис", "title": "Юрист", "dept": "Продажи", "groups": ["Проекты", "Руководство"]},
        {"email": " Anna@Corp.ru ", "name": "Анна", "dept": "Продажи", "groups": ["Руководство"],
         "aliases": ["anna.k@corp.ru", "anna@old.ru"]},
        {"email": "me@corp.ru", "name": "Я", "dept": "Дирекция"},
        {"email": "ksenia@partner.ru", "name": "Ксения"}],
      "services": [{"email": "help@corp.ru", "name": "Поддержка", "kind": "support"}]})",
                    1700000000);
    // A row whose address has no "@" (an older server's) still makes its domain known.
    mail.exec("INSERT INTO directory (email, account_id, kind, name, primary_email, updated_at) "
              "VALUES ('reception', 'me', 'service', 'Приёмная', 'reception', 1600000000)");

    // Boris comes first in the answer but anna in the result, so the order is not that of storing.
    // Three of the four people appear, because the user's own row is dropped here.
    EXPECT_EQ(app.call_and_wait("directory_people").json,
              R"([{"email":"anna@corp.ru","name":"Анна","title":"","dept":"Продажи"},)"
              R"({"email":"boris@corp.ru","name":"Борис","title":"Юрист","dept":"Продажи"},)"
              R"({"email":"ksenia@partner.ru","name":"Ксения","title":"","dept":""}])")
        << "one object per person, the own mailbox (another letter case) left out";
    // Unlike the list, the summary counts the own row: corp.ru has anna, boris and me, which makes
    // 3. Departments and groups are counted once each: Продажи and Дирекция give 2, Проекты and
    // Руководство give 2. The row without "@" falls under the empty domain and brings the services
    // to 2. The update time is the newest of the rows, 1700000000 over 1600000000.
    EXPECT_EQ(app.call_and_wait("directory_info").json,
              R"({"people":4,"services":2,"domains":[)"
              R"({"domain":"","people":0,"services":1,"depts":0,"groups":0},)"
              R"({"domain":"corp.ru","people":3,"services":1,"depts":2,"groups":2},)"
              R"({"domain":"partner.ru","people":1,"services":0,"depts":0,"groups":0}],"updated":1700000000})")
        << "old.ru holds only a further address and is not listed";
}

TEST_F(DirectoryCommands, AnUnreadableStoreAnswersItsError) {
    // Without the table both reads fail, and the commands must say so instead of answering as they
    // do for an empty directory.
    mail.exec("DROP TABLE directory");
    EXPECT_TRUE(refused(app, "directory_people", json::Value::object()).starts_with("хранилище: "));
    EXPECT_TRUE(refused(app, "directory_info", json::Value::object()).starts_with("хранилище: "));
}

}  // namespace
}  // namespace vrk::test
