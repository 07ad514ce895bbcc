// The steps of opening the store: the connection's pragmas and the migrations,
// then the repairs of stored data that run before the store is handed over.
#pragma once

#include "core/store/store.hpp"

namespace vrk::store {

// Sets the pragmas, runs the migrations the file has not seen (each in a
// transaction of its own together with its version number), and makes the
// indexes that let the checks at opening find nothing to repair without reading
// the tables: "messages_without_thread_key" and "scheduled_being_sent".
Status prepare_schema(Connection& conn);

// Thread keys for letters without one, all-day events moved to local midnight
// (once per store), and the contacts rebuild when the table is empty.
Status repair_stored_data(Store& store, const OpenHooks& hooks);

// Moves the stored all-day events that start at a UTC midnight to local midnight.
// Runs once per store; the setting "allday_local_v1" records it.
Status repair_all_day_events(Store& store);

}  // namespace vrk::store
