// Address books of mailboxes against a real Radicale: connecting a CardDAV
// book (its contacts in the contact search and the dossier), syncing a changed
// card, a refused password, importing vCard files, the dossier switch and
// disconnecting, with what each leaves in the store and the vault.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/book/book_link_changes.hpp"
#include "app/book/book_sync.hpp"
#include "core/book/book_links.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/persons/colleague_candidates.hpp"
#include "core/persons/person_cards.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/caldav/dav_runs.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/radicale.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::book {
namespace {

using test::RadicaleServer;

// The mailbox id is its provider and address. It keys the rows in the book tables and, after the
// prefix "carddav:", the password in the vault.
constexpr const char* kAnna = "custom:anna@example.org";
// Ends in a slash because put() appends the card's file name straight onto it.
constexpr const char* kBookPath = "/anna@example.org/contacts/";

// Builds one complete card ending in a line break, so two results can be joined into one file, as
// the import test does. The whole name goes into the first part of N and the other four stay
// empty. Values are inserted without escaping, so a comma, semicolon or line break in an argument
// would change the card's structure.
std::string card(const std::string& uid, const std::string& name, const std::string& email) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nEMAIL:" + email + "\r\nEND:VCARD\r\n";
}

// One Radicale serves the whole suite, while store, vault, runtime and shell are built anew for
// each test. Cards changed on the server therefore outlive the test that changed them: Вера's new
// name stays, so later tests rely on there being four cards and not on her name.
class AddressBook : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Two sign-ins exist: Anna's is a full address, Boris's a bare login. The Yandex test
        // depends on that difference.
        server_ = new RadicaleServer(
            std::vector<RadicaleServer::User>{{"anna@example.org", "secret"}, {"boris", "app-pass"}});
        // An extended MKCOL body that asks for a collection which is also a CardDAV address book.
        // The same text creates both users' books.
        const std::string mkcol =
            R"(<?xml version="1.0" encoding="utf-8"?><mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav">)"
            R"(<set><prop><resourcetype><collection/><CR:addressbook/></resourcetype></prop></set></mkcol>)";
        // A fatal assertion leaves only the function it stands in, so if this one fails, Boris's
        // book and the four cards are never created.
        ASSERT_EQ(test::dav_status(client(), "MKCOL", kBookPath, mkcol), 201) << server_->log();
        // Boris's book is made under his own sign-in and gets no cards, which is why connecting it
        // later reports a count of 0.
        auto boris = calendar::caldav::dav_http_client(server_->url(), "boris", "app-pass");
        ASSERT_EQ(test::dav_status(*boris, "MKCOL", "/boris/contacts/", mkcol), 201) << server_->log();
        // Each card plays a part: Boris has capitals in his address to show it is stored in lower
        // case, Вера is an ordinary contact, the newsletter must stay out of the dossier, and the
        // last is the mailbox's own address.
        put("boris", card("boris", "Борис Бритва", "Boris@Partner.example"));
        put("vera", card("vera", "Вера", "vera@client.example"));
        put("robot", card("robot", "Рассылка", "noreply@shop.example"));
        put("me", card("me", "Анна", "anna@example.org"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static calendar::caldav::DavClient client() {
        return *calendar::caldav::dav_http_client(server_->url(), "anna@example.org", "secret");
    }
    // Creates the card or replaces the one with the same uid, since the uid is the file name. A
    // failed assertion here returns from put() alone, and the calling test goes on.
    static void put(const std::string& uid, const std::string& vcard) {
        const auto c = client();
        net::HttpRequest request{.method = "PUT",
                                 .url = c.base_url + kBookPath + uid + ".vcf",
                                 .headers = {{"Authorization", c.authorization}, {"Content-Type", "text/vcard"}},
                                 .body = vcard};
        const auto outcome = test::run_dav(calendar::caldav::dav_send(c, std::move(request)));
        const auto* answer = std::get_if<calendar::caldav::HttpAnswer>(&outcome);
        // Any 2xx passes, because creating and overwriting a resource may answer with different
        // codes. The pointer is tested first, as it is null when the request ended in something
        // other than an HTTP answer.
        ASSERT_TRUE(answer && answer->status / 100 == 2) << server_->log();
    }

    // Opens an empty store in the test's own directory and adds two mailboxes. Custom needs a
    // server address from the user; the Gmail one is there for its different error text when no
    // address is given.
    void SetUp() override {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        state_ = std::make_shared<shell::AppState>(std::make_shared<store::Store>(std::move(*opened)));
        ASSERT_TRUE(
            mail::insert_account(store(), kAnna, mail::MailProvider::Custom, "anna@example.org", "Анна").ok());
        ASSERT_TRUE(mail::insert_account(store(), "gmail:anna@gmail.com", mail::MailProvider::Gmail,
                                         "anna@gmail.com", "Gmail")
                        .ok());
    }

    store::Store& store() { return state_->store(); }

    // Runs the connection to its end on the test's runtime, so store, vault and events can be
    // checked right after. An absent url and a blank one are separate inputs, and the refusal test
    // uses both.
    Result<BookLinkStatus> connect(const std::string& password, std::optional<std::string> url,
                                   const std::string& id = kAnna) {
        return runtime_.block_on(connect_address_book(app_, *state_, vault_, id, password, std::move(url)));
    }
    Result<BookLinkStatus> import(const std::string& text, const std::string& id = kAnna) {
        return runtime_.block_on(import_address_book(app_, *state_, vault_, id, text));
    }
    // Names no mailbox and passes true, which fetches even a book synced a moment ago. The
    // background test passes false to get the check on age and status instead.
    Result<std::uint64_t> sync_now() {
        return runtime_.block_on(book_sync_account(app_, *state_, vault_, std::nullopt, true));
    }
    // Flips the switch for Anna's book. The number returned counts people newly added to the
    // dossier, not its members, so switching off or repeating a switch gives 0.
    Result<std::uint64_t> set_dossier(bool on) {
        return runtime_.block_on(switch_book_to_dossier(app_, *state_, kAnna, on));
    }

    // Reads the first column of one row, so it serves a plain integer column as well as COUNT(*).
    // It takes the store's lock itself, and tests that hold a connection of their own close that
    // block before calling it.
    std::int64_t count(const std::string& sql) {
        auto conn = store().lock();
        return *conn->query_row(sql, {}, [](const store::Row& r) { return r.integer(0); });
    }
    std::string text(const std::string& sql) {
        auto conn = store().lock();
        return *conn->query_row(sql, {}, [](const store::Row& r) { return r.text(0); });
    }
    // The outer dereference unwraps the Result; the optional that remains is empty when the vault
    // has no entry for Anna's book.
    std::optional<std::string> vault_password() {
        return *secrets::vault_get_string(vault_, std::string("carddav:") + kAnna);
    }
    // Events are counted from the start of the test, because every test has its own shell.
    std::size_t contacts_updated() { return shell_.count("contacts-updated"); }

    static RadicaleServer* server_;
    // Declared before the state so that it is destroyed after it: the store goes first, then the
    // directory holding its file.
    test::TempDir dir_;
    std::shared_ptr<shell::AppState> state_;
    // Backed by memory, so the tests leave the machine's own credential store alone.
    secrets::Vault vault_{std::make_shared<platform::MemoryCredentialStore>()};
    shell::Runtime runtime_{shell::RuntimeOptions{.workers = 2, .blocking_threads = 2}};
    shell::ManagedStates managed_;
    test::FakeShell shell_;
    // Built from the runtime, the managed states and the shell, so it has to stay below all three.
    shell::AppHandle app_{runtime_, managed_, shell_};
};
RadicaleServer* AddressBook::server_ = nullptr;

TEST_F(AddressBook, ConnectFetchesTheBookIntoContactsAndTheDossier) {
    test::LogCapture log("vrk_lib::book");
    // Spaces around the address and a slash at its end, as a pasted address may have. The stored
    // form keeps the slash and loses the spaces.
    const std::string url = "  " + server_->url() + "/  ";
    // A space, a tab and a no-break space are all dropped, even inside the password: what reaches
    // the vault is "secret".
    auto linked = connect(" sec\tret\u00A0", url);
    ASSERT_TRUE(linked.ok()) << linked.error().text() << "\n" << server_->log();
    EXPECT_EQ(*vault_password(), "secret");
    EXPECT_EQ(text("SELECT url || '|' || username FROM book_links"), server_->url() + "/|anna@example.org");
    // The own address counts nowhere; the newsletter is the mailbox's own
    // entry but no dossier member, the two people are both.
    const std::string answer = json::to_json_text(*linked);
    // Compares the answer from "status" onwards, which fixes the order of the keys as well as
    // their values. Of 4 cards, own is 3 without Anna's address, and ownInDossier is 2 without the
    // newsletter too.
    EXPECT_EQ(answer.substr(answer.find("\"status\"")),
              R"("status":"","count":4,"toDossier":true,"work":false,"inDirectory":0,"own":3,"ownInDossier":2})");
    EXPECT_EQ(linked->kind, "carddav");
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members WHERE account_id = 'custom:anna@example.org'"), 2);
    // Rows with added = 1 record whom the book itself put into the dossier. Both members came that
    // way here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM book_dossier WHERE added = 1"), 2);
    EXPECT_EQ(contacts_updated(), 1u);

    // Searches by surname alone and finds the card's contact, with the address in lower case
    // although the card has capitals.
    auto found = persons::colleague_candidates(store(), "Бритва", 8, {}, false);
    ASSERT_TRUE(found.ok()) << found.error().text();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].email, "boris@partner.example");
    EXPECT_EQ((*found)[0].name, "Борис Бритва");

    // A renamed card arrives with the next sync; a second run adds nobody.
    put("vera", card("vera", "Вера Новая", "vera@client.example"));
    auto synced = sync_now();
    ASSERT_TRUE(synced.ok()) << synced.error().text();
    // The result counts every card in the book, not just the changed one.
    EXPECT_EQ(*synced, 4u);
    EXPECT_EQ(text("SELECT name FROM book WHERE email = 'vera@client.example'"), "Вера Новая");
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members"), 2);
    EXPECT_EQ(contacts_updated(), 2u);
    // Connecting logged the two people added. The sync added nobody, so it must leave no second
    // line.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info контакты книги в досье: 2"});
}

TEST_F(AddressBook, RefusedPasswordsAndMissingServersKeepNothing) {
    struct Case {
        const char* id;
        const char* password;
        std::optional<std::string> url;
        std::string error;
    };
    // The cases are a wrong password, no address for a Gmail mailbox, a blank address for a custom
    // one, and a mailbox the store doesn't have. The second and third differ in text: only Gmail's
    // error suggests exporting a .vcf file.
    const std::vector<Case> cases = {
        {kAnna, "wrong", server_->url(), "авторизация: сервер контактов не принял адрес или пароль"},
        {"gmail:anna@gmail.com", "secret", std::nullopt,
         "авторизация: укажите адрес сервера контактов (CardDAV) — у Mail.ru и Gmail его нет, выгрузите контакты "
         "в файл .vcf"},
        {kAnna, "secret", " ", "авторизация: укажите адрес сервера контактов (CardDAV)"},
        {"custom:nobody@example.org", "secret", server_->url(), "не найдено: custom:nobody@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto result = connect(c.password, c.url, c.id);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text(), c.error);
    }
    // Checked once after all four refusals: no link, no password and no event may remain from any
    // of them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM book_links"), 0);
    EXPECT_EQ(vault_password(), std::nullopt);
    EXPECT_EQ(contacts_updated(), 0u);

    // A password changed on the server since: the sync writes why into the link.
    ASSERT_TRUE(connect("secret", server_->url()).ok());
    // The server keeps its password and the stored copy is spoiled instead, which gives the same
    // mismatch as a change on the server.
    ASSERT_TRUE(secrets::vault_put_string(vault_, std::string("carddav:") + kAnna, "stale").ok());
    auto synced = sync_now();
    ASSERT_TRUE(synced.ok()) << synced.error().text();
    // A refused sign-in is not an error of the sync call. It returns 0, puts the reason into the
    // link's status and leaves the count of 4 from the last good fetch.
    EXPECT_EQ(*synced, 0u);
    EXPECT_EQ(text("SELECT status FROM book_links"), "авторизация: сервер контактов не принял адрес или пароль");
    EXPECT_EQ(count("SELECT count FROM book_links"), 4);
}

TEST_F(AddressBook, TheBackgroundSyncFetchesOnlyDueOrFailedBooks) {
    ASSERT_TRUE(connect("secret", server_->url()).ok());
    struct Case {
        const char* what;
        std::int64_t age;
        const char* status;
        bool password;
        std::uint64_t fetched;
        const char* status_after;
    };
    // A book is due after six hours, 21600 seconds. The age can only grow between the update and
    // the sync, so 21600 is surely due, while 21000 leaves ten minutes to spare. A status left by
    // a failure makes even a ten-second-old book fetch again, and success clears it. Without a
    // password nothing is fetched and the old status stays.
    const std::vector<Case> cases = {
        {"fresh", 21000, "", true, 0, ""},
        {"due", 21600, "", true, 4, ""},
        {"failed last time", 10, "сбой", true, 4, ""},
        {"no password kept", 21600, "сбой", false, 0, "сбой"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The block gives the connection back before the sync needs the store.
            auto conn = store().lock();
            ASSERT_TRUE(conn->execute("UPDATE book_links SET last_sync = CAST(strftime('%s', 'now') AS INTEGER) - ?1, "
                                      "status = ?2",
                                      {c.age, c.status})
                            .ok());
        }
        const std::string key = std::string("carddav:") + kAnna;
        // Set or removed in every case, so no case depends on what the one before left in the
        // vault.
        ASSERT_TRUE((c.password ? secrets::vault_put_string(vault_, key, "secret") : vault_.remove(key)).ok());
        auto synced = runtime_.block_on(book_sync_account(app_, *state_, vault_, std::nullopt, false));
        ASSERT_TRUE(synced.ok()) << synced.error().text();
        EXPECT_EQ(*synced, c.fetched);
        EXPECT_EQ(text("SELECT status FROM book_links"), c.status_after);
    }
}

TEST_F(AddressBook, YandexSignsInByTheLoginWhenTheAddressIsRefused) {
    const std::string yandex = "yandex:boris@yandex.ru";
    ASSERT_TRUE(mail::insert_account(store(), yandex, mail::MailProvider::Yandex, "boris@yandex.ru", "Борис").ok());
    // Spaces are dropped, so this password is wrong under either name.
    auto linked = connect("app pass", server_->url(), yandex);
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().text(), "авторизация: сервер контактов не принял адрес или пароль");
    linked = connect("app-pass", server_->url(), yandex);
    ASSERT_TRUE(linked.ok()) << linked.error().text();
    EXPECT_EQ(linked->count, 0);
    // The link keeps the name the server accepted, not the mailbox's address.
    EXPECT_EQ(text("SELECT username FROM book_links"), "boris");
}

TEST_F(AddressBook, ImportReplacesTheCardDavLinkAndDisconnectRemovesEverything) {
    ASSERT_TRUE(connect("secret", server_->url()).ok());
    // The card is well formed but has no address, so the import fails before it touches anything:
    // the four contacts and the password from the CardDAV link must still be there.
    auto empty = import("BEGIN:VCARD\nFN:Без почты\nEND:VCARD\n");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().text(), "не найдено: контакты с адресами почты в файле");
    EXPECT_EQ(count("SELECT COUNT(*) FROM book"), 4);
    EXPECT_EQ(*vault_password(), "secret");

    // Two cards joined into one file replace the whole book rather than adding to it, so the count
    // goes from 4 to 2.
    auto imported = import(card("x", "Глеб", "gleb@partner.example") + card("y", "Вера", "vera@client.example"));
    ASSERT_TRUE(imported.ok()) << imported.error().text();
    EXPECT_EQ(imported->kind, "vcf");
    EXPECT_EQ(imported->url, "");
    EXPECT_EQ(imported->count, 2);
    EXPECT_EQ(text("SELECT kind || '|' || url || '|' || username FROM book_links"), "vcf||");
    // A link made from a file has no server to sign in to, so the old password must leave the
    // vault together with the CardDAV link.
    EXPECT_EQ(vault_password(), std::nullopt);
    // A file is never fetched again.
    EXPECT_EQ(*sync_now(), 0u);

    ASSERT_TRUE(runtime_.block_on(disconnect_address_book(app_, *state_, vault_, kAnna)).ok());
    for (const char* table : {"book", "book_links", "book_dossier"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // The people the book brought stay in the dossier.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members"), 3);
}

TEST_F(AddressBook, TheDossierSwitchTakesOutOnlyWhomTheBookAdded) {
    ASSERT_TRUE(import(card("x", "Глеб", "gleb@partner.example")).ok());
    ASSERT_TRUE(set_dossier(false).ok());
    // Глеб was brought in by the import, so switching off takes him out again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members"), 0);
    // Вера was a member before the book knew her.
    {
        auto conn = store().lock();
        // Written straight into the table, because an import would replace the book and could add
        // her to the dossier itself.
        ASSERT_TRUE(conn->execute("INSERT INTO book (account_id, email, name) VALUES (?1, 'vera@client.example', 'Вера')",
                                  {kAnna})
                        .ok());
    }
    auto vera = persons::ensure_person(store(), "vera@client.example", 100);
    ASSERT_TRUE(vera.ok());
    {
        auto conn = store().lock();
        // Only the membership is written, with no row in book_dossier, so nothing marks Вера as
        // added by the book.
        ASSERT_TRUE(conn->execute("INSERT INTO dossier_members (person_id, account_id, at) VALUES (?1, ?2, 1)",
                                  {vera->id, kAnna})
                        .ok());
    }
    const std::size_t events_before = contacts_updated();
    auto on = set_dossier(true);
    ASSERT_TRUE(on.ok()) << on.error().text();
    // Глеб is the only one added; Вера is already a member and isn't counted.
    EXPECT_EQ(*on, 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members"), 2);
    EXPECT_EQ(*set_dossier(true), 0u);
    EXPECT_EQ(*set_dossier(false), 0u);
    // Switching off removed Глеб and left Вера, although her address is in the book too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dossier_members"), 1);
    EXPECT_EQ(count("SELECT to_dossier FROM book_links"), 0);
    // On, on again and off: each call sends its event, even the repeat that added nobody.
    EXPECT_EQ(contacts_updated(), events_before + 3);
}

}  // namespace
}  // namespace vrk::book
