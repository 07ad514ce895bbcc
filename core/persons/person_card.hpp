// Everything the card of one person shows, gathered in one go: the stored
// card, the correspondence figures, hints at the same person elsewhere, the
// latest letters each way, the person's open tasks and the directory entry.
// Editing the card and moving its addresses are elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/message_summary.hpp"
#include "core/persons/directory_rows.hpp"
#include "core/persons/mail_stats.hpp"
#include "core/persons/person_cards.hpp"
#include "core/persons/same_name_hints.hpp"
#include "core/proposals/tasks_list.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::persons {

struct PersonCard {
    Person person;  // as read before the refresh; `curated` says whether it is in the dossier
    PersonMailStats stats;
    std::vector<PersonHint> hints;
    std::vector<mail::MessageSummary> recent;  // newest first, one per conversation
    std::vector<proposals::TaskDto> tasks;     // open tasks of the person, in list order
    std::optional<DirectoryEntry> directory;
};

// Keys "person", "stats", "hints", "recent", "tasks", "directory".
void write_json(json::Writer& w, const PersonCard& card);

// Which card to show: an id above 0 wins; else the address's card, made once
// when it has none.
struct CardRequest {
    std::optional<std::int64_t> id;
    std::optional<std::string> email;
    std::vector<std::string> accounts;  // scope of the figures and the dossier; none: every mailbox
};

// Neither a usable id nor an address (a blank one is none), or an id of no
// card: "не найдено: досье".
// The stored card is completed from the contacts and the directory on the way
// (a failure there is passed over; the change shows next time); any other
// failing read is the answer. `now` is the Unix second of a card made here
// and the time that places the monthly figures.
Result<PersonCard> person_card(store::Store& store, const CardRequest& request, std::int64_t now);

}  // namespace vrk::persons
