// The address-book entries of all accounts as the contacts rebuild reads them.
// Synchronising the books with their servers is not here.
#pragma once

#include <string>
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

}  // namespace vrk::book
