// What every synchronisation of a folder, a shared box or a mailbox works
// with besides its own inputs: the store, the pool for blocking work, the pace
// of step deadlines and waits, and the clock of the period search. Tests give
// shortened seconds and a fixed clock; the application gives the real ones.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>

#include "core/mail/imap/timed_step.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::sync {

struct SyncServices {
    store::Store& store;
    // Parsing and store calls run here; empty: in place (only for tests of pure steps).
    boost::asio::any_io_executor blocking;
    // One second of the step deadlines ("список писем" 120, "загрузка писем"
    // 240, …) and of the waits for a connection place.
    mail::ImapPace pace = {};
    // One second of the whole run's bound of 1,200 s, apart from the steps' so
    // that a test can let the run overrun while every step is still in time.
    mail::DeadlineSecond run_second = mail::kRealSecond;
    // Unix seconds (UTC); the system clock when empty.
    std::function<std::int64_t()> utc_now = {};

    std::int64_t now() const;
};

}  // namespace vrk::sync
