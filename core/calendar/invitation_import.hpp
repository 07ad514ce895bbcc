// Turning the calendar parts of stored letters into events of the letters'
// accounts: invitations become events, updates replace them unless older,
// cancellations cancel them, attendees' answers go to the organiser's event
// and the user's own answer from another device becomes the user's response.
// Reading iCalendar text is ics/; listing events for views is events_query.hpp.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// Reads every stored calendar letter again, oldest first (letters of shared
// mailboxes excepted), and applies its events in that order, so that running
// it twice gives the same events as running it once. Answers the events
// written; the first store error ends the run, keeping what was written
// before it. Takes the store lock itself, for the whole of the writing.
Result<std::uint64_t> import_invitations(store::Store& store);

}  // namespace vrk::calendar
