// Which servers a mailbox uses, the names of shared mailboxes' folders and
// logins, and the short memory of deleted shared folders.
#include <gtest/gtest.h>

#include "core/mail/providers/provider_servers.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/deleted_folders.hpp"
#include "core/sync/shared_mailbox.hpp"

namespace vrk {
namespace {

using mail::MailProvider;
using mail::Servers;

TEST(ProviderServers, BuiltInRowsCustomTableAndDemo) {
    for (auto provider : {MailProvider::Gmail, MailProvider::Yandex, MailProvider::Mailru}) {
        const auto servers = mail::provider_servers(provider, "x@y.ru");
        ASSERT_TRUE(servers);
        EXPECT_EQ(servers->imap_port, 993);
        EXPECT_EQ(servers->smtp_port, 465);
        // Of the three built-in rows only Gmail's has no CalDAV address; the next check requires
        // https for the others.
        EXPECT_EQ(servers->caldav.empty(), provider == MailProvider::Gmail);
        EXPECT_TRUE(servers->caldav.empty() || servers->caldav.starts_with("https://"));
    }
    // A demo mailbox has no servers at all, and a custom one has them only after they were set for
    // its address.
    EXPECT_FALSE(mail::provider_servers(MailProvider::Demo, "x@y.ru"));
    EXPECT_FALSE(mail::provider_servers(MailProvider::Custom, "never@set.ru"));

    mail::set_custom_servers("  Boss@Firm.RU ", Servers{" IMAPS://Mail.Firm.ru/ ", 0, "smtps://smtp.firm.ru//", 0, "dav.firm.ru/"});
    auto found = mail::provider_servers(MailProvider::Custom, "boss@firm.ru");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (Servers{"imaps://mail.firm.ru", 993, "smtp.firm.ru", 465, "https://dav.firm.ru"}));
    // Setting the same address again replaces the entry. Ports other than 0 are kept as given,
    // here 143 and 587.
    mail::set_custom_servers("boss@firm.ru", Servers{"imap.firm.ru", 143, "smtp.firm.ru", 587, ""});
    EXPECT_EQ(mail::provider_servers(MailProvider::Custom, " BOSS@firm.ru")->imap_port, 143);
    mail::remove_custom_servers("Boss@Firm.ru");
    // Removing an entry that is already gone must do no harm.
    mail::remove_custom_servers("Boss@Firm.ru");
    EXPECT_FALSE(mail::provider_servers(MailProvider::Custom, "boss@firm.ru"));
}

TEST(ProviderServers, StripMailUrlScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"  imaps://Mail.Example.COM//  ", "mail.example.com"},
        {"smtps://imaps://host", "imaps://host"},
        {"imaps://imaps://smtps://host/", "host"},
        {"IMAPS://Host", "imaps://host"},
        {"   ", ""},
    };
    for (const auto& [host, expected] : cases) EXPECT_EQ(mail::strip_mail_url_scheme(host), expected) << host;
}

TEST(AccountServers, UsersWordsForMissingServers) {
    // The two reasons have different words: the demo mailbox has no server by nature, while for a
    // custom one the user is told to connect the mailbox again in the settings.
    EXPECT_EQ(sync::account_servers_or_error(MailProvider::Demo, "d@x.ru").error().text(),
              "IMAP: у демо-ящика нет сервера");
    EXPECT_EQ(sync::account_servers_or_error(MailProvider::Custom, "lost@x.ru").error().text(),
              "IMAP: не заданы серверы ящика — подключите его заново: Настройки → Ящики");
    EXPECT_TRUE(sync::account_servers_or_error(MailProvider::Yandex, "a@yandex.ru").ok());
}

TEST(SharedMailbox, FolderKeysRoundTrip) {
    // Only the mailbox is trimmed and put in lower case; the folder keeps its case. Parsing cuts
    // at the first slash after the address, so the slashes of nested folders stay in the folder
    // part.
    const std::string key = sync::shared_folder_path("  Sales@Firm.RU ", "Входящие/2024/Q1");
    EXPECT_EQ(key, "@shared:sales@firm.ru/Входящие/2024/Q1");
    const auto parsed = sync::parse_shared_folder(key);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, "sales@firm.ru");
    EXPECT_EQ(parsed->second, "Входящие/2024/Q1");
    EXPECT_EQ(sync::parse_shared_folder("@shared:Box@X.ru/"), (std::pair<std::string_view, std::string_view>{"Box@X.ru", ""}));
    EXPECT_FALSE(sync::parse_shared_folder("INBOX"));
    EXPECT_FALSE(sync::parse_shared_folder("@shared:box@x.ru"));

    // Only the exact word "inbox" gives the short key without a folder; "INBOX" is treated as a
    // folder name like any other.
    EXPECT_EQ(sync::shared_folder_key(" Box@X.ru ", "inbox"), "shared:box@x.ru");
    EXPECT_EQ(sync::shared_folder_key("box@x.ru", "INBOX"), "shared:box@x.ru:INBOX");
    EXPECT_EQ(sync::shared_folder_key("box@x.ru", "sent"), "shared:box@x.ru:sent");

    // The root is the first two parts of the path, so "a/b/c" gives "a/b"; a path without a slash
    // has none.
    EXPECT_EQ(sync::shared_box_root("a/b"), "a/b");
    EXPECT_EQ(sync::shared_box_root("a/b/c"), "a/b");
    EXPECT_FALSE(sync::shared_box_root("abc"));
}

TEST(SharedMailbox, LoginsByProvider) {
    // The Yandex login is built as domain/own name/shared name, in lower case and without blanks.
    // Both addresses must share the domain, which the next error names, and each needs a part
    // before "@".
    EXPECT_EQ(*sync::shared_box_login(MailProvider::Yandex, " Ivan@Firm.RU", "Sales@firm.ru "), "firm.ru/ivan/sales");
    EXPECT_EQ(sync::shared_box_login(MailProvider::Yandex, "ivan@Firm.ru", "sales@other.ru").error().text(),
              "IMAP: общий ящик должен быть в домене firm.ru");
    EXPECT_EQ(sync::shared_box_login(MailProvider::Yandex, "ivan@firm.ru", "sales").error().text(),
              "IMAP: неверный адрес общего ящика");
    EXPECT_EQ(sync::shared_box_login(MailProvider::Yandex, "@firm.ru", "sales@firm.ru").error().text(),
              "IMAP: неверный адрес общего ящика");
    // For Mail.ru the user's own login comes back untouched, blanks and capitals included, and the
    // shared address plays no part in it.
    EXPECT_EQ(*sync::shared_box_login(MailProvider::Mailru, " Ivan@Mail.RU ", "x@y.ru"), " Ivan@Mail.RU ");
}

TEST(DeletedFolders, RememberedFor900Seconds) {
    using std::chrono::seconds;
    // The time is passed into each call, so the limit can be checked without waiting: 899 seconds
    // after the mark the folder is still remembered, at 900 it is not.
    const auto t0 = std::chrono::steady_clock::now();
    const std::string key = "@shared:box@x.ru/Удалённая";
    sync::mark_folder_deleted(key, t0);
    EXPECT_TRUE(sync::was_folder_deleted(key, t0));
    EXPECT_TRUE(sync::was_folder_deleted(key, t0 + seconds(899)));
    EXPECT_FALSE(sync::was_folder_deleted(key, t0 + seconds(900)));
    EXPECT_TRUE(sync::was_folder_deleted(key, t0 - seconds(5)));  // stamped ahead of the clock
    // Keys are compared exactly; a path that differs only in the case of one letter is another
    // folder.
    EXPECT_FALSE(sync::was_folder_deleted("@shared:box@x.ru/удалённая", t0));

    // An old entry is dropped by a later mark, a future one is kept.
    sync::mark_folder_deleted("@shared:box@x.ru/later", t0 + seconds(2000));
    // Ten seconds is well within the 900, so the entry cannot have aged out at this time. It is
    // gone because the mark at t0 + 2000 cleared it away.
    EXPECT_FALSE(sync::was_folder_deleted(key, t0 + seconds(10)));
}

}  // namespace
}  // namespace vrk
