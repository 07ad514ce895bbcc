// Who the user is, gathered from the store: his addresses, the names he goes
// by, his default signature, his own description and his primary address.
// Prompts quote it and the writer uses it to tell the user from others; the
// tests run on it (is a text about the user?) live with their callers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct UserIdentity {
    std::string name;                // the first of `names`, or empty
    std::string primary;             // the primary address, or empty
    std::vector<std::string> addrs;  // account addresses lower-cased, then the declared extra ones
    std::vector<std::string> names;  // in the order found, without repeats
    std::string signature;           // plain text of the default signature, or empty
    std::string about;               // the user's own description, or empty

    bool operator==(const UserIdentity&) const = default;
};

// Offers a name: trimmed and stripped of surrounding double quotes, it joins
// `names` unless it has fewer than 3 characters, holds "@", or is already
// there (ASCII letters compared without case; other letters exactly).
void push_name_candidate(std::vector<std::string>& names, std::string_view candidate);

// Builds the identity afresh. Each step takes the store lock for itself, so
// the caller must not hold it. Failures of the accounts, the extra addresses,
// the settings and the signatures end it; the two name look-ups in the
// directory and in the user's own letters are best effort.
Result<UserIdentity> user_identity(store::Store& store);

}  // namespace vrk::persons
