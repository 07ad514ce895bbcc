// OwnerInfo: who the user is, as the owner command answers it to the settings
// and the writing views. Only written; gathering it is the people store job's.
#pragma once

#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct OwnerInfo {
    std::vector<std::string> names;          // the name forms found for the user
    std::vector<std::string> addrs;          // all the user's addresses
    std::string signature;                   // plain text of the default signature
    std::string manual_names;                // the setting "owner_names" as stored
    std::string about;
    std::vector<std::string> account_addrs;  // every mailbox's address, lower-cased
    std::vector<std::string> extra_addrs;    // the addresses the user declared
    std::string primary;                     // lower-cased

    bool operator==(const OwnerInfo&) const = default;
};

// Keys "names", "addrs", "signature", "manualNames", "about", "accountAddrs",
// "extraAddrs", "primary", in this order.
void write_json(json::Writer& w, const OwnerInfo& owner);

}  // namespace vrk::records
