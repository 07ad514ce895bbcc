// How the user and one person correspond, for the person's card: letters each
// way in total and in the last twelve Moscow-time months, the latest letter
// each way, the mean reply time on both sides, and the meetings, open tasks,
// new proposals and open alerts that concern the person. Nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::persons {

// One month of the card's chart: its start (00:00 UTC+3 of its first day, Unix
// seconds), letters received and letters sent.
using MonthCount = std::array<std::int64_t, 3>;

struct PersonMailStats {
    std::vector<MonthCount> months;  // the twelve months up to now, oldest first; empty without an address
    std::int64_t received = 0;       // from the person, in inbox folders
    std::int64_t sent = 0;           // to the person (the To field), in sent folders
    std::int64_t last_from = 0;
    std::int64_t last_to = 0;
    std::int64_t my_reply_secs = 0;     // the user's mean answer time, 0 when none
    std::int64_t their_reply_secs = 0;  // the person's mean answer time, 0 when none
    std::int64_t meetings = 0;
    std::int64_t open_tasks = 0;
    std::int64_t open_proposals = 0;
    std::int64_t alerts = 0;

    bool operator==(const PersonMailStats&) const = default;
};

// Keys "months" … "alerts" in field order, camelCase.
void write_json(json::Writer& w, const PersonMailStats& stats);

// Letters of the given mailboxes (every one when none is given) with one of the
// addresses; the name finds meetings, tasks and proposals that name the
// person. A failure to read the letters is the answer; a failing count is 0.
// Without an address nothing is read. `now` is the Unix second that places
// the twelve months. Holds the store lock for the whole reading.
Result<PersonMailStats> person_mail_stats(store::Store& store, const std::vector<std::string>& emails,
                                          std::string_view name, const std::vector<std::string>& accounts,
                                          std::int64_t now);

}  // namespace vrk::persons
