// Folder roles: the judgements on listings as tables (attribute over name,
// first listed wins, roots, shared namespaces, modified UTF-7), then the same
// operations against Dovecot's real special-use and shared folders, and
// CREATE/SUBSCRIBE on both peers.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/imap/folders.hpp"
#include "tests/imap/fake_imap_server.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/imapops/fake_peer.hpp"
#include "tests/imapops/mail_server.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using imap::ListedFolder;
using test::ScriptStep;
using Entries = std::vector<FolderEntry>;

// Checks how folders listed by an IMAP server are given roles such as inbox, sent or archive.
// Handwritten listings, built by folder() and listing(), go straight into the judging functions,
// so those tests need no connection. The Dovecot tests then create real folders, let the session
// functions fetch the listing and compare the same kind of entries. The last two tests play a
// fixed script against the client, where command tags and their order must match exactly. Entries
// are compared as ordered vectors, so the order of roles counts as well as their content.
constexpr ImapPace kQuickWaits{kRealSecond, std::chrono::milliseconds(1)};

// "Sent" plain, "\\Sent Отправленные" with attributes before the name.
ListedFolder folder(std::string line) {
    // Words with a leading backslash become attributes and the rest, spaces included, is the name:
    // "\\NoSelect \\Sent Ghost" gives two attributes and "Ghost". An attribute must be followed by
    // a space, because erasing up to and including it is what moves the loop on.
    ListedFolder f;
    while (line.starts_with("\\")) {
        const auto space = line.find(' ');
        f.attributes.push_back(line.substr(0, space));
        line.erase(0, space + 1);
    }
    // Fixed for every folder built here, so a row such as INBOX.Sent is judged with a delimiter
    // that does not occur in its name.
    f.delimiter = "/";
    f.name = line;
    return f;
}

// Keeps the order of the lines, which the rows about the first of two names depend on.
std::vector<ListedFolder> listing(std::initializer_list<std::string> lines) {
    std::vector<ListedFolder> out;
    for (const auto& line : lines) out.push_back(folder(line));
    return out;
}

// Rows without a root expect an INBOX entry even when the listing has none, as in the row that
// lists only "\\Trash Spam"; with a root the entry becomes the root plus "/INBOX". The root must
// match up to a delimiter: "Other Users/annabel/Sent" begins with the characters of "Other
// Users/anna" but is not below it, so it stays out.
TEST(FolderRoles, AttributesNamesRootsAndNamespaces) {
    const std::optional<std::string> none;
    const struct {
        const char* what;
        std::vector<ListedFolder> listed;
        std::optional<std::string> root;
        Entries expected;
    } cases[] = {
        {"an attribute beats an earlier name",
         listing({"INBOX", "Sent", "\\Sent Отправленные"}), none,
         {{"INBOX", "inbox"}, {"Отправленные", "sent"}}},
        {"the first of two names wins", listing({"Sent", "Sent Items"}), none, {{"INBOX", "inbox"}, {"Sent", "sent"}}},
        {"Gmail names without attributes",
         listing({"\\Noselect [Gmail]", "[Gmail]/Sent Mail", "[Gmail]/Trash", "[Gmail]/Spam", "INBOX"}), none,
         {{"INBOX", "inbox"}, {"[Gmail]/Sent Mail", "sent"}, {"[Gmail]/Trash", "trash"}, {"[Gmail]/Spam", "junk"}}},
        {"the inbox is INBOX without a root", listing({"Inbox", "Archive"}), none,
         {{"INBOX", "inbox"}, {"Archive", "archive"}}},
        {"a shared namespace is not the mailbox's own", listing({"Shared Folders/anna/Sent", "INBOX"}), none,
         {{"INBOX", "inbox"}}},
        {"folders below the inbox only by attribute",
         listing({"INBOX", "INBOX.Sent", "\\Trash INBOX.Trash"}), none,
         {{"INBOX", "inbox"}, {"INBOX.Trash", "trash"}}},
        {"a root picks its own folders",
         listing({"INBOX", "Sent", "Other Users/anna", "Other Users/anna/INBOX", "Other Users/anna/Sent",
                  "Other Users/annabel/Sent"}),
         std::string("Other Users/anna"),
         {{"Other Users/anna/INBOX", "inbox"}, {"Other Users/anna/Sent", "sent"}}},
        {"a root without an inbox", listing({"Other Users/anna/Trash"}), std::string("Other Users/anna"),
         {{"Other Users/anna/INBOX", "inbox"}, {"Other Users/anna/Trash", "trash"}}},
        {"a modified UTF-7 name keeps its encoding", listing({"INBOX", "&BCEEPwQwBDw-"}), none,
         {{"INBOX", "inbox"}, {"&BCEEPwQwBDw-", "junk"}}},
        {"one folder under two roles", listing({"\\Trash Spam"}), none,
         {{"INBOX", "inbox"}, {"Spam", "trash"}, {"Spam", "junk"}}},
        {"attributes in any letter case, \\Noselect skipped",
         listing({"\\ARCHIVE Old", "\\NoSelect \\Sent Ghost"}), none, {{"INBOX", "inbox"}, {"Old", "archive"}}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
    // description tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(roles_in_listing(c.listed, c.root), c.expected) << c.what;
}

TEST(FolderRoles, FoldersWorthSynchronisingAndTheArchiveSearch) {
    // Of seven folders four come out. Old Drafts carries the attribute too, but the role went to
    // the first, so it gets the key of an ordinary folder, "f:" plus its name. Notes, the \All
    // folder and the \Noselect folder are left out.
    EXPECT_EQ(folders_in_listing(listing({"INBOX", "\\Drafts Drafts", "Projects", "Notes", "\\Drafts Old Drafts",
                                          "\\All [Gmail]/All Mail", "\\Noselect Archive2"}),
                                 std::nullopt),
              (Entries{{"INBOX", "inbox"},
                       {"Drafts", "drafts"},
                       {"Projects", "f:Projects"},
                       {"Old Drafts", "f:Old Drafts"}}));
    // The inbox in another letter case is still the inbox, not a second folder to synchronise.
    EXPECT_EQ(folders_in_listing(listing({"Inbox", "Черновики"}), std::nullopt),
              (Entries{{"INBOX", "inbox"}, {"Черновики", "drafts"}}));

    // With no archive in the listing, the folder marked \All is returned in its place.
    EXPECT_EQ(archive_in_listing(listing({"INBOX", "\\All [Gmail]/All Mail"})), "[Gmail]/All Mail");
    // The archive wins although it is listed second, and its name comes back still encoded, in the
    // form the server knows.
    EXPECT_EQ(archive_in_listing(listing({"[Gmail]/Вся почта", "&BBAEQARFBDgEMg-"})), "&BBAEQARFBDgEMg-");  // Архив
    EXPECT_EQ(archive_in_listing(listing({"INBOX", "Sent"})), std::nullopt);
}

TEST(FolderRoles, SharedBoxesOfANamespace) {
    EXPECT_EQ(shared_boxes_in_listing(listing({"INBOX", "Other Users", "Other Users/anna/INBOX", "Other Users/anna/Sent",
                                               "Other Users/Petr/INBOX", "Shared/sales@firma.ru/INBOX"}),
                                      "Me@Firma.RU"),
              (std::vector<SharedBoxFolders>{{"anna@firma.ru", "Other Users/anna"},
                                             {"petr@firma.ru", "Other Users/Petr"},
                                             {"sales@firma.ru", "Shared/sales@firma.ru"}}));
}

class FoldersOnDovecot : public ::testing::Test {
protected:
    // A fixture member outlives the sessions that are local to a test body and run on it.
    asio::io_context io_;
};

TEST_F(FoldersOnDovecot, SpecialUseFoldersGetTheirRoles) {
    auto session = test::open_session(io_, "anna@example.org");
    for (const char* name : {"Sent", "Trash", "Junk", "Archive", "Drafts", "[Gmail]/All Mail", "Sent Items", "Projects"})
        test::must_run(io_, session, imap::Command("CREATE").string(name));

    auto roles = test::run_async(io_, folder_roles(session, std::nullopt));
    ASSERT_TRUE(roles) << roles.error().text();
    // Drafts exists on the server but is not among these entries; its role shows up only in the
    // fuller list that folders_with_roles returns below.
    EXPECT_EQ(*roles, (Entries{{"INBOX", "inbox"}, {"Sent", "sent"}, {"Archive", "archive"}, {"Trash", "trash"},
                               {"Junk", "junk"}}));

    auto all = test::run_async(io_, folders_with_roles(session, std::nullopt));
    ASSERT_TRUE(all) << all.error().text();
    std::vector<std::string> rest;
    // Entries 0 to 4 are the five role folders checked above, so the rest starts at 5. It is
    // sorted because the order in which the server lists these folders is not part of the check.
    // Sent Items lost the sent role to Sent and is therefore an ordinary folder, and the All Mail
    // folder is missing.
    for (std::size_t i = 5; i < all->size(); ++i) rest.push_back((*all)[i].name + "=" + (*all)[i].role);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"Drafts=drafts", "Projects=f:Projects", "Sent Items=f:Sent Items"}));

    // Both Archive and [Gmail]/All Mail exist in this mailbox, so this also checks that the real
    // archive is preferred.
    auto archive = test::run_async(io_, find_special_folder(session, std::nullopt, "archive"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive, "Archive");
    auto junk = test::run_async(io_, find_special_folder(session, std::nullopt, "junk"));
    ASSERT_TRUE(junk);
    EXPECT_EQ(*junk, "Junk");
}

TEST_F(FoldersOnDovecot, AnAttributeBeatsANameAndTheAllMailFolderStandsInForAnArchive) {
    auto session = test::open_session(io_, "vera@example.org");
    for (const char* name : {"Sent Items", "Отправленные", "[Gmail]/All Mail"}) {
        imap::Command create("CREATE");
        // IMAP mailbox names travel in modified UTF-7. Plain ASCII names such as "Sent Items" pass
        // through unchanged, while the Cyrillic one becomes the encoded name expected below.
        create.string(imap_utf7_encode(name));
        test::must_run(io_, session, create);
    }
    auto roles = test::run_async(io_, folder_roles(session, std::nullopt));
    ASSERT_TRUE(roles) << roles.error().text();
    EXPECT_EQ(*roles, (Entries{{"INBOX", "inbox"}, {"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", "sent"}}));
    auto archive = test::run_async(io_, find_special_folder(session, std::nullopt, "archive"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive, "[Gmail]/All Mail");
}

TEST_F(FoldersOnDovecot, ASharedBoxIsFoundAndItsFoldersAreJudgedBelowItsRoot) {
    auto owner = test::open_session(io_, "dina@example.org");
    test::must_run(io_, owner, imap::Command("CREATE").string("Sent"));
    // Access rights belong to a single mailbox, so INBOX and Sent are granted separately, and Sent
    // has to exist first. In "lrs", l makes the folder visible in the guest's LIST, r lets the
    // guest select it and s lets it keep the read flag.
    for (const char* name : {"INBOX", "Sent"})
        test::must_run(io_, owner, imap::Command("SETACL").string(name).string("egor@example.org").atom("lrs"));

    // The call below gets a provider and an address but no host, so the server for this address
    // has to be set beforehand.
    test::MailServer::serve_as_custom("egor@example.org");
    auto boxes = test::run_async(io_, list_shared_box_folders(MailProvider::Custom, "egor@example.org",
                                                              ImapAuth::Password{test::kMailPassword}, kQuickWaits));
    ASSERT_TRUE(boxes) << boxes.error().text();
    EXPECT_EQ(*boxes, (std::vector<SharedBoxFolders>{{"dina@example.org", "Other Users/dina"}}));
    // A session that still held its permit would leave fewer than 8 available.
    EXPECT_EQ(connection_semaphore("127.0.0.1", "egor@example.org")->available(), 8u) << "the listing logs out";

    auto guest = test::open_session(io_, "egor@example.org");
    auto roles = test::run_async(io_, folder_roles(guest, std::string("Other Users/dina")));
    ASSERT_TRUE(roles) << roles.error().text();
    EXPECT_EQ(*roles, (Entries{{"Other Users/dina/INBOX", "inbox"}, {"Other Users/dina/Sent", "sent"}}));
    // Without a root the shared folders are not the guest's own.
    auto own = test::run_async(io_, folder_roles(guest, std::nullopt));
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, (Entries{{"INBOX", "inbox"}}));
    // The inbox entry made from the root opens.
    auto selected = test::run_async(io_, select_folder(guest, "Other Users/dina/INBOX"));
    EXPECT_TRUE(selected) << selected.error().text();

    // Expects success with an empty list, not an error, although this account has no server set up
    // here.
    auto yandex = test::run_async(io_, list_shared_box_folders(MailProvider::Yandex, "egor@yandex.ru",
                                                               ImapAuth::Password{"x"}, kQuickWaits));
    ASSERT_TRUE(yandex);
    EXPECT_TRUE(yandex->empty());
}

TEST_F(FoldersOnDovecot, CreatingAFolderTwiceFailsWithTheServersRefusal) {
    auto session = test::open_session(io_, "anna@example.org");
    const std::string name = imap_utf7_encode("Проекты «2025»");
    auto created = test::run_async(io_, imap_subscribe(session, name));
    ASSERT_TRUE(created) << created.error().text();
    auto again = test::run_async(io_, imap_subscribe(session, name));
    ASSERT_FALSE(again);
    // Only the beginning is compared, which leaves room for text the server adds after it. A
    // refused CREATE is an error, unlike the refused SUBSCRIBE in the fake's test below.
    EXPECT_TRUE(again.error().text().starts_with("IMAP: no response: [ALREADYEXISTS] Mailbox already exists"))
        << again.error().text();
}

TEST(FoldersOnFake, ARefusedSubscriptionIsNoFailureAndLineEndsAreNeverSent) {
    asio::io_context io;
    test::FakeImapServer server(io, test::fake_certificate(),
                                // The refused name took tag a2 without a byte being sent.
                                test::after_sign_in({ScriptStep::expect("a3 CREATE \"Projects\""),
                                                     ScriptStep::send("a3 OK created"),
                                                     ScriptStep::expect("a4 SUBSCRIBE \"Projects\""),
                                                     ScriptStep::send("a4 NO subscriptions are switched off")}));
    auto session = test::run_async(io, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                    ImapAuth::Password{"secret"}, kQuickWaits));
    ASSERT_TRUE(session) << session.error().text();
    // Sent as it is, the line end would close the CREATE command and the server would read "a9
    // DELETE INBOX" as a command of its own. The name is refused before sending, so the session
    // stays in step and the next call can use it.
    auto bad = test::run_async(io, imap_subscribe(*session, "Evil\r\na9 DELETE INBOX"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "IMAP: validate: invalid character in input: '\\r'");
    // The folder exists once a3 is answered OK, so the NO to a4 does not turn the result into a
    // failure.
    auto created = test::run_async(io, imap_subscribe(*session, "Projects"));
    EXPECT_TRUE(created) << created.error().text();
    EXPECT_EQ(server.mismatch(), "");
}

TEST(FoldersOnFake, AListingErrorFailsTheCallAndNamesArriveQuotedOrAsLiterals) {
    asio::io_context io;
    // The first listing gives one name in each form: a bare atom, a literal and a quoted string
    // with escapes. The literal's {9} is the byte count of My "Sent", quotes included, and those
    // quotes are part of the name. The second listing is refused outright.
    test::FakeImapServer server(
        io, test::fake_certificate(),
        test::after_sign_in({ScriptStep::expect("a2 LIST \"\" \"*\""), ScriptStep::send("* LIST (\\HasNoChildren) \"/\" INBOX"),
                             ScriptStep::send("* LIST (\\HasNoChildren \\Sent) \"/\" {9}"), ScriptStep::send("My \"Sent\""),
                             ScriptStep::send("* LIST (\\Junk) \"/\" \"Spam \\\"old\\\"\""),
                             ScriptStep::send("a2 OK done"), ScriptStep::expect("a3 LIST \"\" \"*\""),
                             ScriptStep::send("a3 BAD [SERVERBUG] listing failed")}));
    auto session = test::run_async(io, imap_connect("127.0.0.1", server.port(), "anna@example.org",
                                                    ImapAuth::Password{"secret"}, kQuickWaits));
    ASSERT_TRUE(session) << session.error().text();
    auto roles = test::run_async(io, folder_roles(*session, std::nullopt));
    ASSERT_TRUE(roles) << roles.error().text();
    EXPECT_EQ(*roles, (Entries{{"INBOX", "inbox"}, {"My \"Sent\"", "sent"}, {"Spam \"old\"", "junk"}}));
    // Sends a LIST of its own (a3) instead of reusing the earlier answer, so the server's BAD
    // reaches the caller. BAD is worded "bad response", where a NO reads "no response".
    auto failed = test::run_async(io, folders_with_roles(*session, std::nullopt));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "IMAP: bad response: [SERVERBUG] listing failed");
}

}  // namespace
}  // namespace vrk::mail
