// How an account's address book feeds that account's dossier: the user's
// switch, the dossier step that makes book people members once each, and the
// link statuses with the counts the settings show. The book and link rows
// themselves are book_links.hpp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/book/book_links.hpp"
#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::book {

// Sets the account's switch. On: answers book_add_to_dossier. Off: takes out
// of the dossier exactly the persons the book put in, forgets every handled
// address and answers 0. An account without a link changes nothing.
Result<std::uint64_t> set_book_to_dossier(store::Store& store, std::string_view account_id, bool on,
                                          std::int64_t now);

// While the account's effective switch is on, makes every book address not yet
// handled and not hidden a member of the account's dossier (its person made
// when needed) and marks it handled; the user's own addresses, organisation
// addresses and automated senders are passed over unmarked, so they are looked
// at again next time. Answers the number of new memberships; what was done
// before a failure stays.
Result<std::uint64_t> book_add_to_dossier(store::Store& store, std::string_view account_id, std::int64_t now);

// The dossier step for every link in turn: one mailbox's failure is dropped so
// that it keeps no other mailbox's people out. Answers the total added; only a
// failed listing of the links fails it.
Result<std::uint64_t> add_books_to_dossiers(store::Store& store, std::int64_t now);

// Every link with its counters: book addresses in the organisation directory,
// the others (the user's own excepted), and the distinct persons among those
// already in the account's circle.
Result<std::vector<BookLinkStatus>> book_links_persons(store::Store& store, std::int64_t now);

}  // namespace vrk::book
