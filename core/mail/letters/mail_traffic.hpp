// How much mail came and went over the last days: letters received into the
// inboxes and sent per local day, and the correspondents who wrote most. The
// day is counted at a fixed offset given by the caller; showing the figures is
// the views' business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/account_selection.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::mail {

// One local day: its number (days since 1970-01-01 at the offset) and its counts.
struct DayTraffic {
    std::int64_t day = 0;
    std::int64_t received = 0;
    std::int64_t sent = 0;
    bool operator==(const DayTraffic&) const = default;
};

// A frequent inbox sender: the name shown (the address when the name is empty),
// the address in lower case, the number of letters.
struct SenderCount {
    std::string name;
    std::string address;
    std::int64_t letters = 0;
    bool operator==(const SenderCount&) const = default;
};

struct MailTraffic {
    std::vector<DayTraffic> per_day;  // oldest first, one entry per day, quiet days included
    std::vector<SenderCount> top_senders;
    bool operator==(const MailTraffic&) const = default;
};

// [day, received, sent] and [name, address, count], as arrays.
void write_json(json::Writer& w, const DayTraffic& day);
void write_json(json::Writer& w, const SenderCount& sender);

// The `days` local days that end with `today` (a day number at `offset_seconds`
// east of UTC), over the chosen mailboxes, letters being moved left out. The
// senders are at most `sender_limit`, most letters first, ties by address;
// automatic senders ("noreply", "no-reply", "notif…" in the address) never
// count among them. Takes the store lock itself.
Result<MailTraffic> mail_traffic(store::Store& store, const AccountSelection& accounts, std::int64_t today,
                                 std::int64_t days, std::int32_t offset_seconds, std::size_t sender_limit);

}  // namespace vrk::mail
