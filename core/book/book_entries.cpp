/*
 * Reads address-book rows from the table book, either whole entries of all accounts or the bare
 * addresses of one. Each function holds the store lock for its single query and passes a query
 * failure on as its result.
 */
#include "core/book/book_entries.hpp"

#include "core/store/store.hpp"

namespace vrk::book {

Result<std::vector<BookEntry>> list_book_entries(store::Store& store) {
    auto conn = store.lock();
    return conn->query_rows("SELECT email, name, phone, org, title FROM book ORDER BY account_id", {},
                            [](const store::Row& r) {
                                // Columns are read by position, so the SELECT list and the fields
                                // of BookEntry must keep the same order.
                                return BookEntry{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)};
                            });
}

Result<std::vector<std::string>> book_emails(store::Store& store, std::string_view account_id) {
    auto conn = store.lock();
    return store::collect_string_rows(*conn, "SELECT email FROM book WHERE account_id = ?1", {account_id});
}

}  // namespace vrk::book
