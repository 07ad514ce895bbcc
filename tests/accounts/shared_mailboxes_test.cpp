// Shared mailboxes through the command table against Dovecot's shared
// namespace: a colleague's box discovered, added, synchronised, listed in its
// folders' order, renamed, styled, given a new folder on the server and
// removed; and the refusals that store nothing.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <thread>

#include "app/commands/command_list.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/imap/command.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/mail/shared/shared_boxes.hpp"
#include "core/net/trust_roots.hpp"
#include "core/sync/deleted_folders.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/accounts/account_sync_fixture.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/mail_server.hpp"

namespace vrk::accounts {
namespace {

using mail::imap::Command;

// Calls the shared-mailbox commands by name and compares their JSON answers, the database rows,
// the events and the folders on the server. A typical test signs in as the colleague to create
// folders and grant rights, registers the guest's account in the store, and then works as the
// guest. The io context here drives the test's own IMAP sessions, apart from the runtime that
// carries the application's work. Adding a box or a folder starts a synchronisation in the
// background, so its events are awaited before rows are counted. Where the exact commands or the
// absence of a connection matter, the account is pointed at a scripted server or at an unused
// port.
class SharedMailboxes : public test::AccountSyncTest {
protected:
    SharedMailboxes() {
        // The accounts are put straight into the store and have no password in a vault, so each
        // sign-in is given the one password of the test server's users.
        services->fresh_credentials = [](const mail::AccountSummary&) -> boost::asio::awaitable<Result<mail::ImapAuth>> {
            co_return mail::ImapAuth(mail::ImapAuth::Password{test::kMailPassword});
        };
    }

    // A mailbox of the test Dovecot, as a custom account.
    std::string use_account(const std::string& login, mail::MailProvider provider = mail::MailProvider::Custom) {
        test::MailServer::serve_as_custom(login);
        const std::string id = std::string(mail::mail_provider_name(provider)) + ":" + login;
        auto added = mail::insert_account(state->store(), id, provider, login, login, 1);
        EXPECT_TRUE(added) << added.error().text();
        return id;
    }

    commands::Answer call(const std::string& name, json::Value args) {
        return test::call_command(table, app, name, std::move(args));
    }
    // The answer's value, or the error's text in quotes.
    std::string answer(const std::string& name, json::Value args) { return call(name, std::move(args)).json; }

    std::int64_t count(const std::string& sql) {
        auto conn = state->store().lock();
        auto n = conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
        // A failed query gives -1, which no check takes for a real count, not even those that
        // expect 0.
        return n ? *n : -1;
    }

    // The folders the owner's own session lists.
    std::vector<std::string> folders_of(const std::string& login) {
        // Signs in as the owner, whose names lack the "Other Users/..." prefix and do not depend
        // on what the guest may see. Names come in the server's encoding, so one with Cyrillic
        // letters has to be encoded before it is compared.
        auto session = test::open_session(io, login);
        auto listed = test::run_async(io, mail::list_folders(session));
        EXPECT_TRUE(listed) << listed.error().text();
        std::vector<std::string> names;
        if (listed)
            for (const auto& f : *listed) names.push_back(f.name);
        return names;
    }

    const commands::CommandTable table = commands::application_commands();
    boost::asio::io_context io;
};

TEST_F(SharedMailboxes, AColleaguesBoxFromDiscoveryToRemoval) {
    {
        auto colleague = test::open_session(io, "office@example.org");
        // "alpha" and "Beta" differ in case on purpose: plain byte order would put "Beta" first,
        // while the listing below expects "alpha" first.
        for (const char* folder : {"Sent", "Trash", "alpha", "Beta"}) test::must_run(io, colleague, Command("CREATE").string(folder));
        test::append_letters(io, colleague, "INBOX",
                             {test::make_letter("Заявка 1", "<office-1@example.org>", 1772668800),
                              test::make_letter("Заявка 2", "<office-2@example.org>", 1772668860)});
        test::append_letters(io, colleague, "Sent", {test::make_letter("Ответ", "<office-3@example.org>", 1772668920)});
        test::append_letters(io, colleague, "Beta", {test::make_letter("Отчёт", "<office-4@example.org>", 1772668980)},
                             "(\\Seen)");
        // Rights are held per folder, so each one is shared by itself. Besides reading and flag
        // changes the grant includes "k", the right to create folders beneath, which the new
        // folder later in the test needs.
        for (const char* folder : {"INBOX", "Sent", "Trash", "alpha", "Beta"})
            test::must_run(io, colleague, Command("SETACL").string(folder).string("mila@example.org").atom("lrswk"));
    }
    const std::string id = use_account("mila@example.org");
    const json::Value account{{"accountId", id}};

    EXPECT_EQ(answer("discover_shared_boxes", account), R"([{"address":"office@example.org","root":"Other Users/office"}])");

    // Added by its bare name: the account's domain is supplied; the added box
    // is synchronised in the background.
    EXPECT_EQ(answer("add_shared_box", {{"accountId", id}, {"address", " OFFICE "}, {"name", " Офис "}}), "null");
    // The first event comes with the added box, the second at the end of its synchronisation.
    // Waiting for only one would let the listing below run before the letters are stored.
    shell.wait_for("accounts-updated", 2);
    EXPECT_EQ(answer("discover_shared_boxes", account), "[]") << "an added box is not offered again";

    // An ordinary folder is identified by "f:" and its full path on the server, whereas the inbox,
    // sent and trash folders have fixed words as their kind.
    const std::string root = "f:Other Users/office/";
    // The special folders come first, then the others by name regardless of case. The box's 4
    // stored letters are the sum 2 + 1 + 0 + 0 + 1, but its unread count is 2 and not 3, because
    // the unread letter in Sent is left out. Beta's letter was appended as seen, so it adds
    // nothing to unread.
    EXPECT_EQ(answer("shared_boxes", account),
              R"([{"accountId":")" + id +
                  R"(","address":"office@example.org","name":"Офис","remote":"Other Users/office","icon":"",)"
                  R"("color":"","notify":false,"unread":2,"stored":4,"folders":[)"
                  R"({"kind":"inbox","name":"","unread":2,"stored":2},)"
                  R"({"kind":"sent","name":"","unread":1,"stored":1},)"
                  R"({"kind":"trash","name":"","unread":0,"stored":0},)"
                  R"({"kind":")" + root + R"(alpha","name":"alpha","unread":0,"stored":0},)"
                  R"({"kind":")" + root + R"(Beta","name":"Beta","unread":0,"stored":1}]}])");

    EXPECT_EQ(answer("rename_shared_box", {{"accountId", id}, {"address", "Office@Example.org "}, {"name", "  Отдел  "}}),
              "null");
    EXPECT_EQ(answer("set_shared_style",
                     {{"accountId", id}, {"address", "office@example.org"}, {"icon", "star"}, {"color", "#0af"}}),
              "null");
    // No account is named here, and the box must still be listed. It is the only one, so it sits
    // at index 0.
    auto listed = json::parse_strict(answer("shared_boxes", json::Value::object()));
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[0]["name"], "Отдел");
    EXPECT_EQ((*listed)[0]["icon"], "star");
    EXPECT_EQ((*listed)[0]["color"], "#0af");
    // Adding the box accounts for two of these events, so renaming and styling together may add
    // just one.
    EXPECT_EQ(shell.payloads("accounts-updated").size(), 3u);

    // A new folder: created on the server, recorded at once, then synchronised.
    const std::size_t before = shell.payloads("mail-updated").size();
    EXPECT_EQ(answer("create_shared_folder", {{"accountId", id}, {"address", "office@example.org"}, {"name", " Отчёты "}}),
              "null");
    // The outer spaces go before the name is encoded. The row's name then joins the box's address
    // and this server path, and its role carries the same path after "f:".
    const std::string created = "Other Users/office/" + mail::imap_utf7_encode("Отчёты");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes WHERE name = '@shared:office@example.org/" + created +
                    "' AND role = 'shared:office@example.org:f:" + created + "'"),
              1);
    shell.wait_for("mail-updated", before + 2);
    // Asked through the owner's session, which proves that the folder exists on the server and not
    // just in the local table.
    const auto owners = folders_of("office@example.org");
    EXPECT_NE(std::find(owners.begin(), owners.end(), mail::imap_utf7_encode("Отчёты")), owners.end());

    // Removed: its folders and letters leave the store, the server keeps them.
    EXPECT_EQ(answer("remove_shared_box", {{"accountId", id}, {"address", "OFFICE@example.org"}}), "null");
    EXPECT_EQ(answer("shared_boxes", account), "[]");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes WHERE role LIKE 'shared:%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
    const auto events = shell.events();
    // Stops the test if there are fewer than two events, since size() - 2 is unsigned and would
    // wrap round to a huge index.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].name, "accounts-updated");
    EXPECT_EQ(events.back().name, "mail-updated");
    EXPECT_EQ(events.back().payload, "1");
    // Removal is local: the rights on the server are unchanged, so the box is offered again.
    EXPECT_EQ(answer("discover_shared_boxes", account), R"([{"address":"office@example.org","root":"Other Users/office"}])");
}

TEST_F(SharedMailboxes, ANewFolderJoinsTheBoxRootAndItsNameWithTheServersDelimiterAndIsSubscribed) {
    // A server whose folder levels are joined by "." (Dovecot's are "/").
    const std::string id = use_account("ira@example.org");
    // The box is recorded directly, without discovery, so its root can use the dot that the
    // scripted server names as its delimiter.
    ASSERT_TRUE(mail::add_shared_box(state->store(), id, "hr@example.org", "Shared.hr", 1));
    // The ampersand is the character that opens an encoded run in IMAP folder names, so it has to
    // be escaped even though it is plain ASCII.
    const std::string path = "Shared.hr." + mail::imap_utf7_encode("Отчёты & планы");
    test::TempDir folder;
    test::TestCa ca(folder.path(), "Shared Fake CA", "shared-fake");
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    using test::ScriptStep;
    boost::asio::io_context fake_io;
    // The script fixes both the commands and their order within one connection, and the tags a1 to
    // a5 would shift if the client sent anything more. The empty LIST asks for the delimiter, and
    // the new path is built with its answer, so CREATE and SUBSCRIBE can match only if the dot was
    // used instead of the earlier slash.
    test::FakeImapServer fake(
        fake_io, ca.issue_server("shared-fake", {"127.0.0.1"}),
        {ScriptStep::send("* OK [CAPABILITY IMAP4rev1 LITERAL+] ready"),
         ScriptStep::expect("a1 LOGIN \"ira@example.org\" \"" + std::string(test::kMailPassword) + "\""),
         ScriptStep::send("a1 OK signed in"), ScriptStep::expect("a2 LIST \"\" \"\""),
         // Of two answers the last one counts.
         ScriptStep::send("* LIST (\\Noselect) \"/\" \"\""), ScriptStep::send("* LIST (\\Noselect) \".\" \"\""), ScriptStep::send("a2 OK listed"),
         ScriptStep::expect("a3 CREATE \"" + path + "\""), ScriptStep::send("a3 OK created"),
         ScriptStep::expect("a4 SUBSCRIBE \"" + path + "\""), ScriptStep::send("a4 OK subscribed"),
         ScriptStep::expect("a5 LOGOUT"), ScriptStep::send("* BYE"), ScriptStep::send("a5 OK bye")});
    mail::Servers servers;
    servers.imap_host = "127.0.0.1";
    servers.imap_port = fake.port();
    servers.smtp_host = "127.0.0.1";
    // Replaces the servers that use_account set for this login. It has to follow the creation of
    // the fake, whose port is known only then, and come before the command connects.
    mail::set_custom_servers("ira@example.org", servers);
    // The command blocks the test thread until it is answered, so the scripted server needs a
    // thread of its own to reply.
    std::thread serving([&fake_io] { fake_io.run(); });
    const std::string answered =
        answer("create_shared_folder", {{"accountId", id}, {"address", "HR@example.org"}, {"name", " Отчёты & планы "}});
    // Stopping makes run() return even if the script has steps left. After the join no other
    // thread touches the fake, so its mismatch text can be read without a lock.
    fake_io.stop();
    serving.join();
    EXPECT_EQ(answered, "null");
    EXPECT_EQ(fake.mismatch(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes WHERE name = '@shared:hr@example.org/" + path +
                    "' AND role = 'shared:hr@example.org:f:" + path + "'"),
              1);
}

TEST_F(SharedMailboxes, DeletingAFolderRemovesItThereAndEveryFolderTheServerLacksHere) {
    const std::string root = "Other Users/kira/";
    {
        auto colleague = test::open_session(io, "kira@example.org");
        // The quotation mark in the last name has to be escaped in every command that carries it,
        // both here and in the deletion below.
        for (const char* folder : {"alpha", "Beta", "Gamma", "Qu\"ote"})
            test::must_run(io, colleague, Command("CREATE").string(folder));
        test::append_letters(io, colleague, "Gamma", {test::make_letter("Отчёт", "<kira-1@example.org>", 1772668800)});
        test::must_run(io, colleague, Command("SETACL").string("INBOX").string("ilya@example.org").atom("lrs"));
        // Beta may be read but not deleted by the guest.
        test::must_run(io, colleague, Command("SETACL").string("Beta").string("ilya@example.org").atom("lrs"));
        // The "x" right allows a folder to be deleted. Beta is left out of this loop, so the
        // server itself will refuse its deletion.
        for (const char* folder : {"alpha", "Gamma", "Qu\"ote"})
            test::must_run(io, colleague, Command("SETACL").string(folder).string("ilya@example.org").atom("lrsx"));
    }
    const std::string id = use_account("ilya@example.org");
    EXPECT_EQ(answer("add_shared_box", {{"accountId", id}, {"address", "kira"}}), "null");
    shell.wait_for("accounts-updated", 2);  // the second at the end of the synchronisation it starts
    const auto local_folders = [&] {
        // Counts by the prefix that all folders of this box share in the local table, its inbox
        // included.
        return count("SELECT COUNT(*) FROM mailboxes WHERE name LIKE '@shared:kira@example.org/%'");
    };
    ASSERT_EQ(local_folders(), 5) << "inbox and four folders";
    {
        // Removed by another client meanwhile.
        auto colleague = test::open_session(io, "kira@example.org");
        // The local row of Gamma stays for now, because nothing has synchronised since. It has to
        // go when a deletion next compares the local folders with the server's.
        test::must_run(io, colleague, Command("DELETE").string("Gamma"));
    }
    const auto removed = [&](const std::string& kind) {
        // Each call gives the address with spaces and capitals, so the box has to be found by its
        // trimmed, lower-case form.
        return answer("delete_shared_folder", {{"accountId", id}, {"address", " Kira@Example.org "}, {"kind", kind}});
    };
    // Only a kind that starts with "f:" names an ordinary folder. The empty string and a bare "f"
    // do not, so they are refused in the same way as the inbox.
    for (const char* special : {"inbox", "sent", "", "f"})
        EXPECT_EQ(removed(special), R"("IMAP: особую папку удалить нельзя")") << special;
    EXPECT_EQ(answer("delete_shared_folder", {{"accountId", id}, {"address", "nobody"}, {"kind", "f:x"}}),
              R"("не найдено: общий ящик")");
    EXPECT_EQ(local_folders(), 5);

    const std::size_t before = shell.payloads("mail-updated").size();
    EXPECT_EQ(removed("f:" + root + "alpha"), "null");
    // No wait is needed: the single event has already been sent when the command answers.
    EXPECT_EQ(shell.payloads("mail-updated").size(), before + 1);
    EXPECT_EQ(shell.payloads("mail-updated").back(), "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes WHERE name IN ('@shared:kira@example.org/" + root +
                    "alpha', '@shared:kira@example.org/" + root + "Gamma')"),
              0);
    // Five less two: alpha, which was asked for, and Gamma, which the server no longer lists.
    EXPECT_EQ(local_folders(), 3);
    EXPECT_TRUE(sync::was_folder_deleted("@shared:kira@example.org/" + root + "alpha")) << "kept from a running sync";
    // The only letter with this subject was in Gamma, so a folder that is dropped takes its
    // letters with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE subject = 'Отчёт'"), 0);

    EXPECT_EQ(removed("f:" + root + "alpha"), "null") << "gone already: nothing to refuse";
    EXPECT_EQ(removed("f:" + root + "Qu\"ote"), "null");
    // The guest may read Beta but not delete it. Only the start of the answer is compared, as the
    // rest is the server's wording, and the local row must stay because the folder still exists
    // there.
    const std::string refused = removed("f:" + root + "Beta");
    EXPECT_TRUE(refused.starts_with(R"("IMAP: сервер не дал удалить папку: IMAP: )")) << refused;
    EXPECT_EQ(local_folders(), 2) << "the inbox and Beta";
    const auto owners = folders_of("kira@example.org");
    EXPECT_EQ(owners, (std::vector<std::string>{"Beta", "INBOX"}));
}

TEST_F(SharedMailboxes, RefusalsStoreNothing) {
    const std::string id = use_account("oleg@example.org");
    struct Case {
        const char* command;
        json::Value args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"add_shared_box", {{"accountId", id}, {"address", " Oleg@Example.ORG"}}, "авторизация: это ваш собственный ящик"},
        {"add_shared_box", {{"accountId", id}, {"address", "hr"}, {"name", nullptr}},
         "IMAP: общих ящиков для вас на сервере нет — попросите администратора открыть доступ к hr@example.org"},
        {"add_shared_box", {{"accountId", "custom:nobody@example.org"}, {"address", "hr"}},
         "не найдено: custom:nobody@example.org"},
        {"discover_shared_boxes", {{"accountId", "custom:nobody@example.org"}}, "не найдено: custom:nobody@example.org"},
        {"create_shared_folder", {{"accountId", id}, {"address", "hr@example.org"}, {"name", "Отчёты"}},
         "не найдено: общий ящик"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto refused = call(c.command, c.args);
        EXPECT_FALSE(refused.ok);
        // An error travels as a JSON string, so the expected text is encoded in the same way
        // before the two are compared.
        EXPECT_EQ(refused.json, json::to_json_text(json::Value(c.error)));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM shared_boxes"), 0);
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(SharedMailboxes, AFolderNameThatWouldLandElsewhereIsRefusedBeforeConnecting) {
    // A box whose server does not exist: any connection would fail otherwise.
    const std::string id = use_account("zoya@example.org");
    // A connection to port 1 would fail with a different message, so an exact match of the refusal
    // shows that the name was checked first.
    mail::Servers nowhere;
    nowhere.imap_host = "127.0.0.1";
    nowhere.imap_port = 1;
    nowhere.smtp_host = "127.0.0.1";
    mail::set_custom_servers("zoya@example.org", nowhere);
    ASSERT_TRUE(mail::add_shared_box(state->store(), id, "hr@example.org", "Other Users/hr", 1));
    // "a/b" would create b under another folder. Three spaces are trimmed to nothing and count as
    // an empty name.
    for (const char* name : {"a/b", "a|b", "   ", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(answer("create_shared_folder", {{"accountId", id}, {"address", "HR@example.org"}, {"name", name}}),
                  R"("IMAP: имя папки не должно быть пустым и содержать «/» или «|»")");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM mailboxes"), 0);
}

TEST_F(SharedMailboxes, YandexBoxesAreAddedByAddressInTheAccountsDomain) {
    const std::string id = use_account("ivan@firma.ru", mail::MailProvider::Yandex);
    EXPECT_EQ(answer("discover_shared_boxes", {{"accountId", id}}), "[]");
    // The domain after "@" is compared with the account's own, so other.ru is refused for an
    // account in firma.ru and no row is written. Discovery returns an empty list for this
    // provider, so a box has to be named by its address.
    EXPECT_EQ(answer("add_shared_box", {{"accountId", id}, {"address", "sales@other.ru"}}),
              R"("IMAP: общий ящик должен быть в домене firma.ru")");
    EXPECT_EQ(count("SELECT COUNT(*) FROM shared_boxes"), 0);
}

}  // namespace
}  // namespace vrk::accounts
