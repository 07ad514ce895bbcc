// The address-book links of mail accounts (table book_links) with their books
// (table book): replacing a book wholesale, recording a failed sync, reading
// the CardDAV link, deleting a book, and the link status the front end shows.
// Joining a book to the dossier is book_dossier.hpp; talking to a server is
// carddav_fetch.hpp. The CardDAV password is the vault's, never here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/book/book_entries.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::book {

inline constexpr std::string_view kCardDavKind = "carddav";
inline constexpr std::string_view kVcfKind = "vcf";

// One link as the front end sees it. The three counters are filled only by
// book_links_persons (book_dossier.hpp).
struct BookLinkStatus {
    std::string account_id;
    std::string kind;
    std::string url;
    std::int64_t last_sync = 0;
    std::string status;
    std::int64_t count = 0;
    bool to_dossier = false;  // the effective switch
    bool work = false;        // the account has colleagues in the organisation directory
    std::int64_t in_directory = 0;
    std::int64_t own = 0;
    std::int64_t own_in_dossier = 0;
    bool operator==(const BookLinkStatus&) const = default;
};

// {"accountId","kind","url","lastSync","status","count","toDossier","work",
// "inDirectory","own","ownInDossier"}, in that order.
void write_json(json::Writer& w, const BookLinkStatus& link);

// Every link in the store's order, `work` and the effective switch computed
// (a switch never chosen is on unless the account has colleagues); an
// organisation index that cannot be built counts as no colleagues.
Result<std::vector<BookLinkStatus>> list_book_links(store::Store& store);

// In one transaction: the account's book becomes exactly `entries` (a later
// entry of the same address wins) and its link gets the kind, url, user name,
// `now` as last sync, an empty status and the count; the dossier switch and
// the dossier marks survive. Answers the number of entries given.
Result<std::uint64_t> replace_book(store::Store& store, std::string_view account_id, std::string_view kind,
                                   std::string_view url, std::string_view username,
                                   const std::vector<BookEntry>& entries, std::int64_t now);

// The failure text of the account's last sync; no link, no change.
Status set_book_status(store::Store& store, std::string_view account_id, std::string_view status);

// The (url, user name) of the account's CardDAV link; nothing for a file link or none.
Result<std::optional<std::pair<std::string, std::string>>> carddav_link(store::Store& store,
                                                                       std::string_view account_id);

// The account's book, link and dossier marks, in that order, stopping at the
// first failure. The persons the book put into the dossier stay there.
Status delete_book(store::Store& store, std::string_view account_id);

}  // namespace vrk::book
