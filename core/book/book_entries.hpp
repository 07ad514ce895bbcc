// The address-book entries as the contacts rebuild and the correspondents read
// them. Synchronising the books with their servers is not here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::book {

// One entry, every text as stored.
struct BookEntry {
    std::string email;
    std::string name;
    std::string phone;
    std::string org;
    std::string title;

    bool operator==(const BookEntry&) const = default;
};

// Every entry, by account id. Takes the store lock itself.
Result<std::vector<BookEntry>> list_book_entries(store::Store& store);

// The addresses of one account's book as stored, in no particular order. Takes
// the store lock itself.
Result<std::vector<std::string>> book_emails(store::Store& store, std::string_view account_id);

}  // namespace vrk::book
