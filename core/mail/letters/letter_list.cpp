// The message query is composed from the query's fields. What the user typed is
// bound; only numbers and the quoted account ids and thread key are written into
// the text, with every single quote doubled. A plain folder listed by threads is
// read from the thread totals (thread_totals.hpp) instead of every letter, its
// unread threads by a walk that ends with the page, and every count of a plain
// folder from those totals; a search by words in date order is word_search.hpp's.
#include "core/mail/letters/letter_list.hpp"

#include <utility>

#include "core/json/writer.hpp"
#include "core/mail/letters/fts_terms.hpp"
#include "core/mail/letters/list_indexes.hpp"
#include "core/mail/letters/thread_totals.hpp"
#include "core/mail/letters/word_search.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr const char* kOpenAlertSql = "EXISTS (SELECT 1 FROM alerts a WHERE a.message_id = m.id AND a.status = 'open')";

// A thread is the matching letters of one account with one thread key; a letter
// without a key is a thread of its own.
constexpr const char* kThreadKey = "m.account_id, COALESCE(m.thread_key, m.id)";
constexpr const char* kThreadPartition = "PARTITION BY m.account_id, COALESCE(m.thread_key, m.id)";

std::string sql_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::optional<std::string> folded_address(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    return text::to_lower(text::trim(*address));
}

// The order of the page over the letter row `m`.
const char* order_sql(Sort sort) {
    switch (sort) {
        case Sort::DateAsc: return "m.date ASC, m.id ASC";
        case Sort::Sender:
            return "lower(CASE WHEN m.from_name != '' THEN m.from_name ELSE m.from_addr END), m.date DESC";
        default: return "m.date DESC, m.id DESC";
    }
}

// The same order over the thread rows `x`, which carry the sort keys of their
// newest letter.
const char* thread_order_sql(Sort sort) {
    switch (sort) {
        case Sort::DateAsc: return "x.date ASC, x.id ASC";
        case Sort::Sender: return "x.sender_key, x.date DESC";
        default: return "x.date DESC, x.id DESC";
    }
}

// The two statements of one query, with the values bound to them.
struct ComposedQuery {
    std::string total_sql;
    std::string page_sql;
    bool page_counts = false;  // page rows end with the total
    std::vector<store::SqlParam> total_params;
    std::vector<store::SqlParam> page_params;
};

// `params` followed by the page's :limit and :offset.
std::vector<store::SqlParam> with_page_cut(std::vector<store::SqlParam> params, const MessageQuery& q) {
    params.emplace_back(q.limit.value_or(kDefaultPageSize));
    params.emplace_back(q.offset.value_or(0));
    return params;
}

}  // namespace

// SQLite numbers named parameters in the order they first appear: here :folder,
// :acc, :sender and :rcpt, which every statement over these conditions meets
// first.
ListConditions list_conditions(const MessageQuery& q) {
    const auto sender = folded_address(q.sender);
    const auto recipient = folded_address(q.recipient);
    std::vector<std::string> where = {
        // A letter not being moved has no folder of its own to count in, so the
        // test of its effective folder (with its pattern match on the role) is
        // left out for it.
        std::string("(CASE WHEN :folder IS NULL THEN m.pending IS NULL ELSE ((m.pending IS NULL AND b.role = :folder) "
                    "OR (m.pending IS NOT NULL AND ") +
            effective_folder_sql("m", "b") + " = :folder)) END)",
        // A given account or sender is compared plainly, so that the indexes by
        // account and by sender can find the letters without reading all of them.
        q.account_id ? "m.account_id = :acc" : "(:acc IS NULL OR m.account_id = :acc)",
        sender ? "m.from_addr = :sender" : "(:sender IS NULL OR m.from_addr = :sender)",
        // instr, not LIKE: "_" and "%" in an address are ordinary characters.
        "(:rcpt IS NULL OR instr(',' || replace(lower(m.to_addrs || ',' || m.cc_addrs), ' ', '') || ',', "
        "',' || :rcpt || ',') > 0)",
    };
    if (q.date_from) where.push_back("m.date >= " + std::to_string(*q.date_from));
    if (q.date_to) where.push_back("m.date < " + std::to_string(*q.date_to));
    const bool some_accounts = q.account_ids && !q.account_ids->empty();
    if (some_accounts) {
        std::vector<std::string> ids;
        for (const auto& id : *q.account_ids) ids.push_back(sql_literal(id));
        where.push_back("m.account_id IN (" + joined(ids, ",") + ")");
    }
    const bool one_thread = q.thread_key && !q.thread_key->empty();
    if (one_thread) where.push_back("m.thread_key = " + sql_literal(*q.thread_key));
    if (q.ids) {
        std::vector<std::string> ids;
        for (auto id : *q.ids) ids.push_back(std::to_string(id));
        if (ids.empty()) ids.push_back("-1");
        where.push_back("m.id IN (" + joined(ids, ",") + ")");
    }
    switch (q.filter) {
        case Filter::Unread: where.push_back("m.seen = 0"); break;
        case Filter::Attachments: where.push_back("m.attachments != '[]'"); break;
        case Filter::Alerts: where.push_back(kOpenAlertSql); break;
        case Filter::All: break;
    }
    ListConditions out;
    out.sql = joined(where, " AND ");
    out.folder = q.folder;
    out.account_id = q.account_id;
    out.sender = sender;
    out.recipient = recipient;
    out.settled_only = !q.folder && !q.account_id && !sender && !recipient && !q.date_from && !q.date_to &&
                       !some_accounts && !one_thread && !q.ids && q.filter == Filter::All;
    return out;
}

namespace {

// `indexed` says the list indexes are there: the attachments filter then reads the
// letters with attachments alone, which the planner would not choose by itself.
ComposedQuery compose(const MessageQuery& q, const std::string& fts, const ListConditions& conditions,
                      bool indexed) {
    const bool full_text = !fts.empty();
    const bool attachments_only = indexed && !full_text && q.filter == Filter::Attachments;
    const std::string where = conditions.sql + (full_text ? " AND messages_fts MATCH :fts" : "");
    const std::string from = std::string("FROM messages m ") +
                             (attachments_only ? "INDEXED BY messages_with_attachments " : "") +
                             "JOIN mailboxes b ON b.id = m.mailbox_id" +
                             (full_text ? " JOIN messages_fts f ON f.rowid = m.id" : "") + " WHERE " + where;
    const std::string page_cut = " LIMIT :limit OFFSET :offset";
    // The page is cut on the bare sort keys first and only its rows are then read
    // in full: the shown name and the alert flag are lookups that must not run for
    // every matching letter.
    const std::string page_of = std::string("SELECT ") + kSummaryColumnsSql + ", ";
    const std::string page_order = std::string(" ORDER BY ") + order_sql(q.sort);

    ComposedQuery out;
    if (q.threads) {
        // One window definition, so that the letters are sorted once for the row
        // numbers and the thread counts alike; the frame makes the counts cover
        // the whole thread as a window without ORDER BY would.
        const std::string whole_thread = "(w ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)";
        const std::string window =
            std::string("SELECT m.id AS id, m.date AS date, ") +
            (q.sort == Sort::Sender
                 ? "lower(CASE WHEN m.from_name != '' THEN m.from_name ELSE m.from_addr END) AS sender_key, "
                 : "") +
            "ROW_NUMBER() OVER w AS rn, COUNT(*) OVER " + whole_thread +
            " AS cnt, SUM(CASE WHEN m.seen = 0 THEN 1 ELSE 0 END) OVER " + whole_thread + " AS unr " + from +
            " WINDOW w AS (" + kThreadPartition + " ORDER BY m.date DESC, m.id DESC)";
        // Numbering the letters of every thread is a pass over all matching
        // letters; the page counts the threads in that same pass, and the count
        // of its own (the distinct thread keys) is needed only for an empty page.
        out.total_sql = std::string("SELECT COUNT(*) FROM (SELECT 1 ") + from + " GROUP BY " + kThreadKey + ")";
        out.page_sql = page_of + "p.cnt, p.unr, COALESCE(m.thread_key, ''), p.total FROM (SELECT x.id, x.cnt, " +
                       "x.unr, COUNT(*) OVER () AS total FROM (" + window + ") x WHERE x.rn = 1 ORDER BY " +
                       thread_order_sql(q.sort) + page_cut + ") p JOIN messages m ON m.id = p.id" + page_order;
        out.page_counts = true;
    } else {
        // A search costs mostly its full-text lookup, so the page counts its
        // matches in the same pass; a list without one counts faster on its own.
        out.total_sql = "SELECT COUNT(*) " + from;
        out.page_sql = page_of + "1, CASE WHEN m.seen THEN 0 ELSE 1 END, COALESCE(m.thread_key, '')" +
                       (full_text ? ", p.total" : "") + " FROM (SELECT m.id" +
                       (full_text ? ", COUNT(*) OVER () AS total " : " ") + from + " ORDER BY " +
                       order_sql(q.sort) + page_cut + ") p JOIN messages m ON m.id = p.id" + page_order;
        out.page_counts = full_text;
    }

    // Then :fts, :limit and :offset.
    out.total_params = conditions.params();
    if (full_text) out.total_params.emplace_back(fts);
    out.page_params = with_page_cut(out.total_params, q);
    return out;
}

// Whether the query is a plain folder (the folder views' default: one account
// or all, newest or oldest first, all its letters or the unread ones), whose
// counts the thread totals hold: its letters, its unread letters, its threads
// and those with unread letters.
bool plain_folder(const MessageQuery& q, const std::string& fts, const std::optional<std::string>& sender,
                  const std::optional<std::string>& recipient) {
    const bool by_date = q.sort == Sort::DateDesc || q.sort == Sort::DateAsc;
    const bool threads_by_sender = q.sort == Sort::Sender && q.threads && q.filter == Filter::All;
    return q.folder && fts.empty() && !sender && !recipient && (q.filter == Filter::All || q.filter == Filter::Unread) &&
           (by_date || threads_by_sender) && !q.date_from && !q.date_to &&
           (!q.account_ids || q.account_ids->empty()) && (!q.thread_key || q.thread_key->empty()) && !q.ids;
}

// A plain folder's total from the thread totals, `counted` over its rows that
// also satisfy `also`: counting the letters themselves reads every one of them.
void count_from_thread_totals(ComposedQuery& out, const MessageQuery& q, const char* counted, const char* also) {
    out.total_sql = std::string("SELECT ") + counted + " FROM thread_totals t WHERE t.folder = :folder" + also +
                    (q.account_id ? " AND t.account_id = :acc" : "");
    out.total_params = {q.folder};
    if (q.account_id) out.total_params.emplace_back(*q.account_id);
}

// The unread letters of a plain folder by threads, each thread shown by its
// newest unread letter. Numbering every unread letter per thread is a pass over
// all of them; instead the letters are walked in list order on the list-order
// index (list_indexes.hpp keeps it), and a letter is taken when no newer unread
// letter of its thread is in the folder, a few entries of the thread index, so
// the walk ends with the page. Only the page's threads are counted, and the
// threads with unread letters are counted from the thread totals.
ComposedQuery compose_unread_threads(const MessageQuery& q, const ListConditions& conditions) {
    const std::string thread_unread =
        "FROM messages o CROSS JOIN mailboxes ob ON ob.id = o.mailbox_id WHERE o.account_id = m.account_id AND "
        "o.thread_key = m.thread_key AND o.seen = 0 AND ((o.pending IS NULL AND ob.role = :folder) OR (o.pending IS "
        "NOT NULL AND " +
        effective_folder_sql("o", "ob") + " = :folder))";
    ComposedQuery out;
    count_from_thread_totals(out, q, "COUNT(*)", " AND t.unread > 0");
    // :folder comes first in the count of a thread, then the conditions'
    // parameters in their order.
    out.page_sql = std::string("SELECT ") + kSummaryColumnsSql +
                   ", p.unread, p.unread, COALESCE(m.thread_key, '') FROM (SELECT m.id AS id, CASE WHEN m.thread_key "
                   "IS NULL THEN 1 ELSE (SELECT COUNT(*) " +
                   thread_unread +
                   ") END AS unread FROM messages m INDEXED BY messages_by_list_order CROSS JOIN mailboxes b ON b.id = "
                   "m.mailbox_id WHERE " +
                   conditions.sql + " AND (m.thread_key IS NULL OR NOT EXISTS (SELECT 1 " + thread_unread +
                   " AND o.date >= m.date AND (o.date > m.date OR o.id > m.id))) ORDER BY " + order_sql(q.sort) +
                   " LIMIT :limit OFFSET :offset) p JOIN messages m ON m.id = p.id ORDER BY " + order_sql(q.sort);
    out.page_params = with_page_cut(conditions.params(), q);
    return out;
}

// The same page and total from the thread totals: a thread's row carries its
// newest letter's id and date and the rows are kept in folder and date order,
// so the page is cut on the table's key and only its letters are read.
ComposedQuery compose_from_thread_totals(const MessageQuery& q) {
    const std::string where = std::string("t.folder = :folder") + (q.account_id ? " AND t.account_id = :acc" : "");
    // By sender, each thread's newest letter is read for its sender: a lookup per
    // thread of the folder, still far fewer than numbering every letter.
    const char* order = q.sort == Sort::DateAsc ? " ORDER BY t.newest_date ASC, t.newest_id ASC"
                        : q.sort == Sort::Sender
                            ? " ORDER BY lower(CASE WHEN s.from_name != '' THEN s.from_name ELSE s.from_addr END), "
                              "t.newest_date DESC"
                            : " ORDER BY t.newest_date DESC, t.newest_id DESC";
    ComposedQuery out;
    count_from_thread_totals(out, q, "COUNT(*)", "");
    out.page_sql = std::string("SELECT ") + kSummaryColumnsSql +
                   ", p.letters, p.unread, COALESCE(m.thread_key, '') FROM (SELECT t.newest_id AS id, t.letters, "
                   "t.unread FROM thread_totals t" +
                   (q.sort == Sort::Sender ? " JOIN messages s ON s.id = t.newest_id" : "") + " WHERE " + where +
                   order +
                   " LIMIT :limit OFFSET :offset) p JOIN messages m ON m.id = p.id ORDER BY " + order_sql(q.sort);
    out.page_params = with_page_cut(out.total_params, q);
    return out;
}

// The page, and the total unless `count` is false (the total stays 0): a plain
// list over every letter spends as long counting them as reading its page.
Result<MessagePage> read_page(store::Store& store, const MessageQuery& query, bool count) {
    const std::string fts = query.text ? fts_terms(*query.text) : std::string();
    const auto sender = folded_address(query.sender);
    const auto recipient = folded_address(query.recipient);

    struct PageRow {
        MessageSummary summary;
        std::int64_t total = 0;
    };
    MessagePage page;
    auto conn = store.lock();
    const ListConditions conditions = list_conditions(query);
    // The list indexes serve searches and plain lists by date alike: without
    // them every page of a large store sorts all its letters.
    const bool indexed = list_indexes_ready(store, *conn);
    const bool by_date = query.sort != Sort::Sender;
    if (by_date && indexed && !fts.empty()) return search_by_words(*conn, query, fts, conditions);
    ComposedQuery composed;
    const bool unread = query.filter == Filter::Unread;
    if (!plain_folder(query, fts, sender, recipient) || !thread_totals_kept(store, *conn)) {
        composed = compose(query, fts, conditions, indexed);
    } else if (!query.threads) {
        composed = compose(query, fts, conditions, indexed);
        count_from_thread_totals(composed, query, unread ? "COALESCE(SUM(t.unread), 0)" : "COALESCE(SUM(t.letters), 0)",
                                 "");
    } else if (!unread) {
        composed = compose_from_thread_totals(query);
    } else {
        composed = indexed ? compose_unread_threads(query, conditions) : compose(query, fts, conditions, indexed);
    }
    const bool counted = composed.page_counts;
    VRK_TRY_ASSIGN(auto rows, conn->query_rows(composed.page_sql, composed.page_params, [&](const store::Row& r) {
        return PageRow{MessageSummary::from_row(r, kListThreadColumns), counted ? r.integer(13) : 0};
    }));
    page.items.reserve(rows.size());
    for (auto& row : rows) page.items.push_back(std::move(row.summary));
    if (counted && !rows.empty()) {
        page.total = rows.front().total;
        return page;
    }
    if (!count) return page;
    VRK_TRY_ASSIGN(auto totals, conn->query_rows(composed.total_sql, composed.total_params,
                                                 [](const store::Row& r) { return r.integer(0); }));
    if (totals.empty()) return CoreError::storage({SQLITE_OK, std::string(store::kNoRowMessage)});
    page.total = totals.front();
    return page;
}

}  // namespace

void write_json(json::Writer& w, const MessagePage& page) {
    w.begin_object().field("items", page.items).field("total", page.total).end_object();
}

Result<MessagePage> query_messages(store::Store& store, const MessageQuery& query) {
    return read_page(store, query, true);
}

Result<std::vector<MessageSummary>> search_messages(store::Store& store, std::string_view text, std::int64_t limit) {
    if (fts_terms(text).empty()) return std::vector<MessageSummary>{};
    MessageQuery query;
    query.text = std::string(text);
    query.limit = limit;
    VRK_TRY_ASSIGN(MessagePage page, read_page(store, query, false));
    return std::move(page.items);
}

Result<std::vector<MessageSummary>> list_messages(store::Store& store, const std::optional<std::string>& account_id,
                                                  std::int64_t limit, std::int64_t offset) {
    MessageQuery query;
    query.account_id = account_id;
    query.limit = limit;
    query.offset = offset;
    VRK_TRY_ASSIGN(MessagePage page, read_page(store, query, false));
    return std::move(page.items);
}

}  // namespace vrk::mail
