// Shared boxes: a colleague's folders on Dovecot's shared namespace stored
// under the box's own keys and roles within a run, with the run's events; a
// box that fails; a folder deleted through the application a moment ago; and
// Yandex's rule that a box lies in the owner's domain.
#include <gtest/gtest.h>

#include <chrono>

#include "core/mail/shared/shared_boxes.hpp"
#include "core/sync/deleted_folders.hpp"
#include "core/sync/shared_box_sync.hpp"
#include "tests/sync/sync_fixture.hpp"

namespace vrk::sync {
namespace {

using mail::imap::Command;

class SharedBoxOnDovecot : public test::SyncTest {
  protected:
    std::vector<std::pair<std::string, std::string>> box_folders() {
        auto conn = store_.lock();
        auto rows = conn->query_rows(
            "SELECT name, role FROM mailboxes WHERE account_id = ?1 AND role LIKE 'shared:%' ORDER "
            "BY name",
            {account_id()}, [](const store::Row& r) { return std::pair(r.text(0), r.text(1)); });
        EXPECT_TRUE(rows) << rows.error().text();
        return rows ? *rows : decltype(box_folders()){};
    }
};

TEST_F(SharedBoxOnDovecot, AColleaguesFoldersAreStoredUnderTheBoxesKeysAndRoles) {
    {
        auto colleague = test::open_session(io_, "lev@example.org");
        test::must_run(io_, colleague, Command("CREATE").string("Sent"));
        test::append_many(io_, colleague, "INBOX", test::numbered_letters("Команде", 2));
        test::append_many(io_, colleague, "Sent", test::numbered_letters("От команды", 1));
        for (const char* folder : {"INBOX", "Sent"})
            test::must_run(io_, colleague,
                           Command("SETACL").string(folder).string("kira@example.org").atom("lrs"));
    }
    use_account("kira@example.org");
    auto owner = owner_session();
    test::append_many(io_, owner, "INBOX", test::numbered_letters("Своё", 1));
    ASSERT_TRUE(
        mail::add_shared_box(store_, account_id(), " Team@Example.org ", "Other Users/lev", 1));
    ASSERT_TRUE(
        mail::add_shared_box(store_, account_id(), "ghost@example.org", "Other Users/ghost", 1));

    auto run = run_sync();
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stored, 1u) << "shared letters are not counted as the account's own";
    EXPECT_EQ(run->fetched, 4u);
    ASSERT_EQ(run->notes.size(), 1u);
    EXPECT_TRUE(run->notes[0].starts_with("общий ящик ghost@example.org: IMAP: ")) << run->notes[0];
    const std::string team = "@shared:team@example.org/Other Users/lev/";
    EXPECT_EQ(box_folders(), (std::vector<std::pair<std::string, std::string>>{
                                 {team + "INBOX", "shared:team@example.org"},
                                 {team + "Sent", "shared:team@example.org:sent"}}));
    EXPECT_EQ(stored_subjects(team + "INBOX"),
              (std::vector<std::string>{"Команде 0", "Команде 1"}));
    // The box's letters are announced on their own, the run's end once more with 0.
    const auto announced = events_.payloads("mail-updated");
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(announced[announced.size() - 2], "3");
    EXPECT_EQ(announced.back(), "0");

    // Deleted through the application 20 minutes ago: synchronised as usual.
    const SharedBoxToSync box{account_id(), login_, "team@example.org", "Other Users/lev"};
    const mail::ImapAuth auth(mail::ImapAuth::Password{test::kMailPassword});
    mark_folder_deleted(team + "Sent", std::chrono::steady_clock::now() - std::chrono::minutes(20));
    auto kept =
        test::run_async(io_, sync_folder(services(), box, auth, mail::MailProvider::Custom));
    ASSERT_TRUE(kept) << kept.error().text();
    EXPECT_EQ(box_folders().size(), 2u);
    // A moment ago: left out and forgotten at once, though the server still lists it.
    mark_folder_deleted(team + "Sent");
    auto skipped =
        test::run_async(io_, sync_folder(services(), box, auth, mail::MailProvider::Custom));
    ASSERT_TRUE(skipped) << skipped.error().text();
    EXPECT_EQ(box_folders().size(), 1u);
}

TEST(SharedBoxSync, AYandexBoxMustLieInTheOwnersDomain) {
    test::TempDir dir;
    auto store = test::open_test_store(dir);
    boost::asio::io_context io;
    const SyncServices services{store, {}};
    const SharedBoxToSync box{"yandex:ivan@firma.ru", "ivan@firma.ru", "sales@other.ru", ""};
    auto result = test::run_async(
        io, sync_folder(services, box, mail::ImapAuth(mail::ImapAuth::Password{"x"}),
                        mail::MailProvider::Yandex));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "IMAP: общий ящик должен быть в домене firma.ru");

    auto demo = test::run_async(
        io, sync_folder(services, box, mail::ImapAuth(mail::ImapAuth::Password{"x"}),
                        mail::MailProvider::Demo));
    ASSERT_FALSE(demo);
    EXPECT_EQ(demo.error().text(), "IMAP: у демо-ящика нет сервера");
}

}  // namespace
}  // namespace vrk::sync
