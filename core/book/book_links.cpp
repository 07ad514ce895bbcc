/*
 * Keeps the link row and the book rows of each mail account in step. replace_book writes both in
 * one transaction after a successful sync, set_book_status touches only the failure text, and
 * delete_book clears both along with the dossier marks. list_book_links reads the rows back and
 * works out the effective dossier switch, which depends on the organisation index and is therefore
 * not stored. Each function takes the store lock itself.
 */
#include "core/book/book_links.hpp"

#include "core/json/writer.hpp"
#include "core/persons/org_index.hpp"
#include "core/store/store.hpp"

namespace vrk::book {

// The counters are written even when book_links_persons has not filled them; they then appear as
// 0.
void write_json(json::Writer& w, const BookLinkStatus& link) {
    w.begin_object()
        .field("accountId", link.account_id)
        .field("kind", link.kind)
        .field("url", link.url)
        .field("lastSync", link.last_sync)
        .field("status", link.status)
        .field("count", link.count)
        .field("toDossier", link.to_dossier)
        .field("work", link.work)
        .field("inDirectory", link.in_directory)
        .field("own", link.own)
        .field("ownInDossier", link.own_in_dossier)
        .end_object();
}

Result<std::vector<BookLinkStatus>> list_book_links(store::Store& store) {
    // Carries the stored switch beside the link until the effective one can be computed: negative
    // means never chosen, 1 on, any other value off.
    struct Row {
        BookLinkStatus link;
        std::int64_t choice = -1;
    };
    // All rows are read before the loop below, so the lock is free again when org_domain_index
    // works on the store.
    auto rows = [&] {
        auto conn = store.lock();
        return conn->query_rows(
            "SELECT account_id, kind, url, last_sync, status, count, to_dossier FROM book_links", {},
            [](const store::Row& r) {
                return Row{BookLinkStatus{.account_id = r.text(0),
                                          .kind = r.text(1),
                                          .url = r.text(2),
                                          .last_sync = r.integer(3),
                                          .status = r.text(4),
                                          .count = r.integer(5)},
                           r.integer(6)};
            });
    }();
    if (!rows.ok()) return std::move(rows).error();
    std::vector<BookLinkStatus> links;
    for (auto& row : *rows) {
        auto index = persons::org_domain_index(store, {row.link.account_id});
        row.link.work = index.ok() && !index->colleagues.empty();
        // An explicit choice wins over the default. With -1 stored, an account with colleagues
        // comes out off and one without comes out on; with 1 stored it is on in both cases.
        row.link.to_dossier = row.choice < 0 ? !row.link.work : row.choice == 1;
        links.push_back(std::move(row.link));
    }
    return links;
}

Result<std::uint64_t> replace_book(store::Store& store, std::string_view account_id, std::string_view kind,
                                   std::string_view url, std::string_view username,
                                   const std::vector<BookEntry>& entries, std::int64_t now) {
    auto conn = store.lock();
    // The old book is deleted before the new one is written, so both must be committed together.
    // Each early return below leaves before the commit, and the account must not be left with an
    // empty or half-filled book.
    auto transaction = store::Transaction::begin(*conn);
    if (!transaction.ok()) return std::move(transaction).error();
    if (auto cleared = conn->execute("DELETE FROM book WHERE account_id = ?1", {account_id}); !cleared.ok())
        return std::move(cleared).error();
    for (const auto& entry : entries) {
        // OR REPLACE lets a repeated address overwrite the earlier row instead of failing the
        // whole sync.
        auto put = conn->execute(
            "INSERT OR REPLACE INTO book (account_id, email, name, phone, org, title) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {account_id, entry.email, entry.name, entry.phone, entry.org, entry.title});
        if (!put.ok()) return std::move(put).error();
    }
    // The update names neither to_dossier nor the dossier marks, which is how the user's choice
    // survives a sync. A column added to this list would be overwritten each time. The empty
    // status clears the failure text of an earlier sync.
    auto linked = conn->execute(
        "INSERT INTO book_links (account_id, kind, url, username, last_sync, status, count) "
        "VALUES (?1, ?2, ?3, ?4, ?5, '', ?6) "
        "ON CONFLICT (account_id) DO UPDATE SET kind = excluded.kind, url = excluded.url, "
        "username = excluded.username, last_sync = excluded.last_sync, status = '', count = excluded.count",
        {account_id, kind, url, username, now, static_cast<std::int64_t>(entries.size())});
    if (!linked.ok()) return std::move(linked).error();
    if (auto done = transaction->commit(); !done.ok()) return std::move(done).error();
    // Counts what was given, not the rows stored: three entries of which two share an address
    // answer 3 and leave 2 rows. The `count` column holds the same number.
    return static_cast<std::uint64_t>(entries.size());
}

Status set_book_status(store::Store& store, std::string_view account_id, std::string_view status) {
    auto conn = store.lock();
    // Matching no row is still a success, so a status for an account without a link is silently
    // dropped.
    auto updated = conn->execute("UPDATE book_links SET status = ?2 WHERE account_id = ?1", {account_id, status});
    if (!updated.ok()) return std::move(updated).error();
    return Status{};
}

Result<std::optional<std::pair<std::string, std::string>>> carddav_link(store::Store& store,
                                                                       std::string_view account_id) {
    auto conn = store.lock();
    // The kind is part of the condition, so a link made from a file answers nothing even if it has
    // a url.
    auto rows = conn->query_rows("SELECT url, username FROM book_links WHERE account_id = ?1 AND kind = ?2",
                                 {account_id, kCardDavKind}, [](const store::Row& r) {
                                     return std::pair<std::string, std::string>{r.text(0), r.text(1)};
                                 });
    if (!rows.ok()) return std::move(rows).error();
    if (rows->empty()) return std::optional<std::pair<std::string, std::string>>{};
    return std::optional(std::move(rows->front()));
}

Status delete_book(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    // The statements run without a shared transaction, so a failure keeps the deletions before it.
    // Deleting rows already gone succeeds, so the call can simply be repeated.
    for (const char* sql : {"DELETE FROM book WHERE account_id = ?1", "DELETE FROM book_links WHERE account_id = ?1",
                            "DELETE FROM book_dossier WHERE account_id = ?1"})
        if (auto deleted = conn->execute(sql, {account_id}); !deleted.ok()) return std::move(deleted).error();
    return Status{};
}

}  // namespace vrk::book
