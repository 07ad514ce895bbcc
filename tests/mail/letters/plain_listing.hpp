// The letter listings stated plainly in the tests, the reference the store's own
// listing is checked against, and how they are run: the count, then the page
// with the query's limit and offset bound after the statement's own parameters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/letters/fts_terms.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/store/store.hpp"

namespace vrk::test {

// Takes its parameters by value because it extends the list between the two statements: the count
// is bound to the filters alone, the page to the filters followed by limit and offset. Both run on
// one locked connection.
inline mail::MessagePage run_plain_listing(store::Store& store, const std::string& total, const std::string& page,
                                           std::vector<store::SqlParam> params, const mail::MessageQuery& q,
                                           int thread_columns) {
    auto conn = store.lock();
    mail::MessagePage out;
    auto count = conn->query_rows(total, params, [](const store::Row& r) { return r.integer(0); });
    EXPECT_TRUE(count.ok()) << count.error().text();
    // A failed count gives -1, which no real count can equal, so a comparison with the store's own
    // listing fails too.
    out.total = count.ok() ? count->at(0) : -1;
    // Values are bound by position, so limit must be appended before offset, the order in which
    // the page statement names them. Without explicit values the page is the first 200 rows.
    params.emplace_back(q.limit.value_or(200));
    params.emplace_back(q.offset.value_or(0));
    auto rows = conn->query_rows(
        page, params, [&](const store::Row& r) { return mail::MessageSummary::from_row(r, thread_columns); });
    EXPECT_TRUE(rows.ok()) << rows.error().text();
    if (rows.ok()) out.items = *rows;
    return out;
}

// The letter list's statements as plainly composed (one window pass over every
// matching letter, the page sorted with all its columns), for the fields the
// tests vary: folder, account, sender, recipient, words, dates, the unread and
// alert filters, threads, sort and page.
inline mail::MessagePage plain_query(store::Store& store, const mail::MessageQuery& q) {
    using mail::Filter;
    using mail::Sort;
    const std::string effective =
        "(CASE WHEN b.role LIKE 'shared:%' THEN (CASE WHEN m.pending = 'inbox' THEN (CASE WHEN instr(substr(b.role, "
        "8), ':') = 0 THEN b.role ELSE substr(b.role, 1, 6 + instr(substr(b.role, 8), ':')) END) ELSE (CASE WHEN "
        "instr(substr(b.role, 8), ':') = 0 THEN b.role ELSE substr(b.role, 1, 6 + instr(substr(b.role, 8), ':')) END) "
        "|| ':' || m.pending END) ELSE m.pending END)";
    const std::string values =
        "m.id, m.account_id, CASE WHEN m.from_name != '' AND instr(m.from_name, '@') = 0 AND lower(m.from_name) != "
        "lower(substr(m.from_addr, 1, instr(m.from_addr, '@') - 1)) THEN m.from_name ELSE COALESCE((SELECT d.name "
        "FROM directory d WHERE d.email = lower(m.from_addr) AND d.name != '' LIMIT 1), m.from_name) END, "
        "m.from_addr, m.subject, m.snippet, m.date, m.seen, m.attachments != '[]', EXISTS (SELECT 1 FROM alerts a "
        "WHERE a.message_id = m.id AND a.status = 'open')";
    // A letter without a thread key is grouped by its own id and so forms a thread of one. The
    // account is part of the group, so equal keys in two accounts stay apart.
    const std::string partition = "PARTITION BY m.account_id, COALESCE(m.thread_key, m.id)";
    std::string where = "(CASE WHEN :folder IS NULL THEN m.pending IS NULL ELSE ((m.pending IS NULL AND b.role = "
                        ":folder) OR " + effective + " = :folder) END) AND (:acc IS NULL OR m.account_id = :acc) AND "
                        "(:sender IS NULL OR m.from_addr = :sender) AND (:rcpt IS NULL OR (',' || "
                        "replace(lower(m.to_addrs || ',' || m.cc_addrs), ' ', '') || ',') LIKE '%,' || :rcpt || ',%')";
    if (q.filter == Filter::Unread) where += " AND m.seen = 0";
    if (q.filter == Filter::Attachments) where += " AND m.attachments != '[]'";
    if (q.filter == Filter::Alerts)
        where += " AND EXISTS (SELECT 1 FROM alerts a WHERE a.message_id = m.id AND a.status = 'open')";
    // The range is half open: a letter dated exactly date_from is in, one dated exactly date_to is
    // out.
    if (q.date_from) where += " AND m.date >= " + std::to_string(*q.date_from);
    if (q.date_to) where += " AND m.date < " + std::to_string(*q.date_to);
    // The text may leave no usable terms. Then the word index is neither joined nor matched, and
    // the listing is the one without a text filter.
    const std::string fts = q.text ? mail::fts_terms(*q.text) : "";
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
        // The windows run over letters that already passed the filters, so cnt and unr count
        // matching letters and not the whole thread. rn numbers them from the newest, with the
        // higher id first on equal dates; rn = 1 therefore stands for the thread, and counting
        // those rows counts the threads.
        const std::string w = "SELECT m.id AS id, ROW_NUMBER() OVER (" + partition +
                              " ORDER BY m.date DESC, m.id DESC) AS rn, COUNT(*) OVER (" + partition +
                              ") AS cnt, SUM(CASE WHEN m.seen = 0 THEN 1 ELSE 0 END) OVER (" + partition +
                              ") AS unr " + from;
        total = "SELECT COUNT(*) FROM (" + w + ") x WHERE x.rn = 1";
        page = "SELECT " + values + ", x.cnt, x.unr, COALESCE(m.thread_key, '') FROM messages m JOIN (" + w +
               ") x ON x.id = m.id WHERE x.rn = 1" + order;
    } else {
        total = "SELECT COUNT(*) " + from;
        // Without threads each letter stands for itself: the count is 1 and unread follows its own
        // seen flag. The columns keep the order of the threaded page so that one row reader serves
        // both.
        page = "SELECT " + values + ", 1, CASE WHEN m.seen THEN 0 ELSE 1 END, COALESCE(m.thread_key, '') " + from +
               order;
    }
    // The order must follow the first appearance of the names in the SQL: folder, account, sender,
    // recipient, then the words if they are used, with limit and offset added later. An unset
    // filter is bound as NULL, which the conditions above treat as no restriction.
    std::vector<store::SqlParam> params = {q.folder, q.account_id, q.sender, q.recipient};
    if (!fts.empty()) params.emplace_back(fts);
    return run_plain_listing(store, total, page, std::move(params), q, mail::kListThreadColumns);
}

}  // namespace vrk::test
