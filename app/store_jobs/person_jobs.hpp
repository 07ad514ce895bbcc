// The blocking jobs of the people commands: putting a correspondent into the
// dossier, an address for a typed name, the dossier counters and uniting
// addresses on one card. The person logic is core/persons'; a job only adapts
// the command's arguments (an absent mailbox list is an empty one: all).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store_jobs/context_jobs.hpp"
#include "core/persons/dossier.hpp"

namespace vrk::store_jobs {

// `now` is the Unix second of a new membership or card.
boost::asio::awaitable<Result<persons::Person>> person_add_job(shell::Runtime& runtime, StoreHandle store,
                                                               std::string email,
                                                               std::optional<std::vector<std::string>> accounts,
                                                               std::int64_t now);

// The address, the cleaned input, or the empty text when nothing answers.
boost::asio::awaitable<Result<std::string>> email_for_name_job(shell::Runtime& runtime, StoreHandle store,
                                                               std::string name);

boost::asio::awaitable<Result<persons::DossierCounts>> dossier_counts_job(
    shell::Runtime& runtime, StoreHandle store, std::optional<std::vector<std::string>> accounts);

// True when an address was bound to the chosen card.
boost::asio::awaitable<Result<bool>> person_unite_job(shell::Runtime& runtime, StoreHandle store,
                                                      std::vector<std::string> emails, std::int64_t now);

}  // namespace vrk::store_jobs
