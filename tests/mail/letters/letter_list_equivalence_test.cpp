// The letter list cuts the page before reading its rows in full and counts
// threads without a window; this checks, over a varied store, that it lists
// exactly what the plain statements (one window pass over every matching
// letter, the page sorted with all its columns) list.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "core/mail/letters/fts_terms.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "tests/mail/mail_store_fixture.hpp"
#include "tests/mail/letters/plain_listing.hpp"

namespace vrk::mail {
namespace {

using test::MailStore;

const std::string kEffective =
    "(CASE WHEN b.role LIKE 'shared:%' THEN (CASE WHEN m.pending = 'inbox' THEN (CASE WHEN instr(substr(b.role, 8), "
    "':') = 0 THEN b.role ELSE substr(b.role, 1, 6 + instr(substr(b.role, 8), ':')) END) ELSE (CASE WHEN "
    "instr(substr(b.role, 8), ':') = 0 THEN b.role ELSE substr(b.role, 1, 6 + instr(substr(b.role, 8), ':')) END) || "
    "':' || m.pending END) ELSE m.pending END)";
const std::string kValues =
    "m.id, m.account_id, CASE WHEN m.from_name != '' AND instr(m.from_name, '@') = 0 AND lower(m.from_name) != "
    "lower(substr(m.from_addr, 1, instr(m.from_addr, '@') - 1)) THEN m.from_name ELSE COALESCE((SELECT d.name FROM "
    "directory d WHERE d.email = lower(m.from_addr) AND d.name != '' LIMIT 1), m.from_name) END, m.from_addr, "
    "m.subject, m.snippet, m.date, m.seen, m.attachments != '[]', EXISTS (SELECT 1 FROM alerts a WHERE a.message_id "
    "= m.id AND a.status = 'open')";
const std::string kP = "PARTITION BY m.account_id, COALESCE(m.thread_key, m.id)";

// The statements as plainly composed, for the fields this test varies.
MessagePage plain_query(store::Store& store, const MessageQuery& q) {
    std::string where = "(CASE WHEN :folder IS NULL THEN m.pending IS NULL ELSE ((m.pending IS NULL AND b.role = "
                        ":folder) OR " + kEffective + " = :folder) END) AND (:acc IS NULL OR m.account_id = :acc) AND "
                        "(:sender IS NULL OR m.from_addr = :sender) AND (:rcpt IS NULL OR (',' || "
                        "replace(lower(m.to_addrs || ',' || m.cc_addrs), ' ', '') || ',') LIKE '%,' || :rcpt || ',%')";
    if (q.filter == Filter::Unread) where += " AND m.seen = 0";
    if (q.filter == Filter::Alerts)
        where += " AND EXISTS (SELECT 1 FROM alerts a WHERE a.message_id = m.id AND a.status = 'open')";
    const std::string fts = q.text ? fts_terms(*q.text) : "";
    if (!fts.empty()) where += " AND messages_fts MATCH :fts";
    const std::string from = std::string("FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id") +
                             (fts.empty() ? "" : " JOIN messages_fts f ON f.rowid = m.id") + " WHERE " + where;
    const char* by_sender = "lower(CASE WHEN m.from_name != '' THEN m.from_name ELSE m.from_addr END), m.date DESC";
    const std::string order = std::string(" ORDER BY ") +
                              (q.sort == Sort::DateDesc  ? "m.date DESC, m.id DESC"
                               : q.sort == Sort::DateAsc ? "m.date ASC, m.id ASC"
                                                         : by_sender) +
                              " LIMIT :limit OFFSET :offset";
    std::string total, page;
    if (q.threads) {
        const std::string w = "SELECT m.id AS id, ROW_NUMBER() OVER (" + kP +
                              " ORDER BY m.date DESC, m.id DESC) AS rn, COUNT(*) OVER (" + kP +
                              ") AS cnt, SUM(CASE WHEN m.seen = 0 THEN 1 ELSE 0 END) OVER (" + kP + ") AS unr " + from;
        total = "SELECT COUNT(*) FROM (" + w + ") x WHERE x.rn = 1";
        page = "SELECT " + kValues + ", x.cnt, x.unr, COALESCE(m.thread_key, '') FROM messages m JOIN (" + w +
               ") x ON x.id = m.id WHERE x.rn = 1" + order;
    } else {
        total = "SELECT COUNT(*) " + from;
        page = "SELECT " + kValues + ", 1, CASE WHEN m.seen THEN 0 ELSE 1 END, COALESCE(m.thread_key, '') " + from +
               order;
    }
    std::vector<store::SqlParam> params = {q.folder, q.account_id, q.sender, q.recipient};
    if (!fts.empty()) params.emplace_back(fts);
    return test::run_plain_listing(store, total, page, std::move(params), q, kListThreadColumns);
}

TEST(LetterListEquivalence, ListsWhatThePlainStatementsList) {
    MailStore mail;
    mail.exec("INSERT INTO directory (email, account_id, kind, name, updated_at) VALUES "
              "('p1@corp.ru', 'a1', 'person', 'Пётр Первый', 0)");
    std::mt19937 rng(7);
    const char* roles[] = {"inbox", "sent", "archive", "trash", "shared:box@corp.ru", "shared:box@corp.ru:sent"};
    const char* names[] = {"", "Анна", "boris", "p1", "Яков", "anna"};
    const char* subjects[] = {"Счёт", "Счёт на оплату", "Встреча", "Договор и счёт"};
    for (int i = 0; i < 160; ++i) {
        test::SeedLetter l;
        l.account = rng() % 3 ? "a1" : "a2";
        l.role = roles[rng() % 6];
        l.from_name = names[rng() % 6];
        l.from_addr = "p" + std::to_string(rng() % 4) + "@corp.ru";
        l.subject = subjects[rng() % 4];
        l.cc = rng() % 4 ? "" : "Team@Corp.ru, x@corp.ru";
        l.date = 1000 + i * 37 % 160;  // distinct dates, not in insertion order
        l.seen = rng() % 2;
        l.attachments = rng() % 4 ? "[]" : R"([{"name":"a","size":1,"mime":"x"}])";
        if (rng() % 5) l.thread_key = "t" + std::to_string(rng() % 25);
        if (rng() % 8 == 0) l.pending = rng() % 2 ? "inbox" : "trash";
        const auto id = mail.add(l);
        if (rng() % 10 == 0) mail.add_alert(id, rng() % 2 ? "open" : "verified", test::kChangePayload);
    }

    int checked = 0;
    for (const char* folder : {"", "inbox", "trash", "shared:box@corp.ru", "shared:box@corp.ru:trash"})
        for (bool threads : {false, true})
            for (Sort sort : {Sort::DateDesc, Sort::DateAsc, Sort::Sender})
                for (Filter filter : {Filter::All, Filter::Unread, Filter::Alerts})
                    for (auto [limit, offset] : {std::pair<int, int>{200, 0}, {5, 3}, {-1, 10}, {3, 100}}) {
                        MessageQuery q;
                        if (*folder) q.folder = folder;
                        q.threads = threads;
                        q.sort = sort;
                        q.filter = filter;
                        q.limit = limit;
                        q.offset = offset;
                        if (checked % 4 == 1) q.account_id = "a2";
                        if (checked % 5 == 2) q.recipient = "team@corp.ru";
                        if (checked % 7 == 3) q.sender = "p1@corp.ru";
                        if (checked % 3 == 0) q.text = checked % 2 ? "счёт" : "сч, опл";
                        auto page = query_messages(mail.store(), q);
                        ASSERT_TRUE(page.ok()) << page.error().text();
                        auto plain = plain_query(mail.store(), q);
                        ASSERT_EQ(page->total, plain.total) << checked;
                        ASSERT_EQ(page->items, plain.items) << checked;
                        ++checked;
                    }
    EXPECT_EQ(checked, 360);
}

}  // namespace
}  // namespace vrk::mail
