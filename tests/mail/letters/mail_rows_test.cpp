// The row readers of the mail store's multi-row queries, run with their own
// statements: what a NULL-free statement gives back, and what fails a whole read.
#include <gtest/gtest.h>

#include "core/mail/letters/mail_rows.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

// Runs a statement and turns its rows into T through T::from_row. A failed read is reported here
// and gives an empty vector, so callers assert the size before they index. The connection is held
// only for the duration of the call, which lets a test change the store between reads.
template <class T>
std::vector<T> read_all(MailStore& mail, const char* sql, std::initializer_list<store::SqlParam> params) {
    auto conn = mail.store().lock();
    auto rows = conn->query_rows(sql, params, T::from_row);
    EXPECT_TRUE(rows.ok()) << rows.error().text();
    return rows.ok() ? *rows : std::vector<T>{};
}

TEST(MailRows, LettersReadWithoutNulls) {
    MailStore mail;
    // The addresses are stored in mixed case on purpose: the candidates below are expected to
    // carry them in lower case.
    const auto plain = mail.add({.from_addr = "Anna@Corp.ru", .to = "Me@Corp.ru", .subject = "S", .date = 200});
    mail.add({.date = 300, .pending = "trash"});
    // The inner add runs first and supplies the id, and the update then marks that letter as a
    // newsletter. With the letter being moved to trash, the store now holds three letters that the
    // queries below tell apart.
    mail.exec("UPDATE messages SET class = 'newsletter' WHERE id = " + std::to_string(mail.add({.date = 250})));

    auto replies = read_all<ReplyCandidate>(mail, ReplyCandidate::kSql, {100});
    ASSERT_EQ(replies.size(), 1u);
    // The last field joins subject and text with a newline, and the newline stays even though
    // nothing follows it for this letter.
    EXPECT_EQ(replies[0], (ReplyCandidate{plain, "a1", "", "anna@corp.ru", "S\n"}));

    auto vips = read_all<VipCandidate>(mail, VipCandidate::kSql, {100});
    // Two of the three letters are VIP candidates, against one for replies. The plain letter, with
    // the earliest date, comes second.
    ASSERT_EQ(vips.size(), 2u);
    EXPECT_EQ(vips[1], (VipCandidate{plain, "a1", "", "anna@corp.ru", "", "S", 200, "me@corp.ru", ""}));

    auto analysis = read_all<AnalysisCandidate>(mail, AnalysisCandidate::kSql, {100});
    ASSERT_EQ(analysis.size(), 1u);
    // The letter was added without a thread key, which the reader gives back as an empty string
    // instead of failing. The missing HTML body further down stays an empty optional instead.
    EXPECT_EQ(analysis[0].thread_key, "");

    auto unclassified = read_all<UnclassifiedLetter>(mail, UnclassifiedLetter::kSql, {});
    ASSERT_EQ(unclassified.size(), 2u);
    EXPECT_FALSE(unclassified[0].body_html);
}

TEST(MailRows, FolderCountsIncludeLettersOnTheirWayIn) {
    MailStore mail;
    for (int i = 0; i < 10; ++i) mail.add({});
    mail.add({.role = "sent", .pending = "inbox"});
    mail.add({.role = "archive", .pending = "inbox"});
    mail.add({.pending = "trash"});
    // No letter is added to the trash folder itself, so the 1 expected for it below can only be
    // the inbox letter on its way there.
    mail.mailbox("a1", "trash");

    auto counts = read_all<FolderCount>(mail, FolderCount::kSql, {"a1"});
    ASSERT_EQ(counts.size(), 4u);
    // 10 resting letters plus one arriving from sent and one from archive make 12. The letter
    // leaving for trash is not counted, and sent drops to 0 because its one letter already counts
    // for the inbox.
    EXPECT_EQ(counts[0], (FolderCount{"inbox", "inbox", 12, 0}));
    EXPECT_EQ(counts[1].role, "sent");
    EXPECT_EQ(counts[1].count, 0);
    EXPECT_EQ(counts[2].role, "archive");
    EXPECT_EQ(counts[3], (FolderCount{"trash", "trash", 1, 0}));
}

TEST(MailRows, OutOfRangeValues) {
    MailStore mail;
    const auto waiting = mail.add({.uid = -1, .pending = "sent"});
    auto pending = read_all<PendingOutgoing>(mail, PendingOutgoing::kSql, {});
    ASSERT_EQ(pending.size(), 1u);
    // The letter was stored with uid -1, yet the last field reads 0: a negative uid becomes zero
    // and does not fail the read.
    EXPECT_EQ(pending[0], (PendingOutgoing{waiting, "sent", "a1", "inbox", 0}));

    mail.exec("INSERT INTO account_servers (account_id, imap_host, imap_port, smtp_host, smtp_port) VALUES "
              "('a1', 'imap.corp.ru', 993, 'smtp.corp.ru', 465)");
    auto servers = read_all<AccountServerRow>(mail, AccountServerRow::kSql, {});
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].imap_port, 993);
    EXPECT_EQ(servers[0].caldav, "");

    // 70000 is above 65535, the largest port number. Here the reader does not replace the value:
    // the query fails as a whole, and the error names the number and the column index.
    mail.exec("UPDATE account_servers SET imap_port = 70000");
    auto conn = mail.store().lock();
    auto failed = conn->query_rows(AccountServerRow::kSql, {}, AccountServerRow::from_row);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "хранилище: Integer 70000 out of range at index 3");
}

TEST(MailRows, EmbedLineNamesTheSender) {
    MailStore mail;
    // The body is longer than the 1500 characters that the embed line keeps, so the cut shows in
    // the second result.
    const std::string long_body(2000, 'x');
    const auto nameless = mail.add({.from_name = "", .from_addr = "a@corp.ru", .subject = "Тема", .body = "Текст",
                                    .date = 20});
    // A single space is not an empty name, so it is used as it stands and the address does not
    // step in. Hence the two spaces after the colon in the expected line: one from the template,
    // one from the name.
    const auto blank = mail.add({.from_name = " ", .subject = "S", .body = long_body, .date = 10});
    auto lines = read_all<EmbedLine>(mail, EmbedLine::kSql, {10});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (EmbedLine{nameless, "Тема. От: a@corp.ru. Текст"}));
    EXPECT_EQ(lines[1], (EmbedLine{blank, "S. От:  . " + long_body.substr(0, 1500)}));
}

TEST(MailRows, VanishedLettersAreThoseTheServerNoLongerLists) {
    MailStore mail;
    const auto box = mail.mailbox("a1", "inbox");
    mail.add({.uid = 5});
    const auto gone = mail.add({.uid = 6});
    // Letters with uid 0 or a negative uid must not be reported as vanished, whatever the server
    // lists. The letter in sent is there to show that other folders are left alone.
    mail.add({.uid = 0});
    mail.add({.uid = -2});
    mail.add({.role = "sent", .uid = 9});
    auto conn = mail.store().lock();
    // The server lists 5 and 7. Letter 5 is still there, 7 has no stored letter and is ignored,
    // and 6 is stored but not listed, so it is the one that vanished.
    EXPECT_EQ(vanished_letters(*conn, box, {5, 7}), std::vector<std::int64_t>{gone});
    // An empty server list means that the folder is empty, not that nothing is known: both 5 and 6
    // are then gone, while 0 and -2 still do not count.
    EXPECT_EQ(vanished_letters(*conn, box, {}).size(), 2u);
}

}  // namespace
}  // namespace vrk::mail
