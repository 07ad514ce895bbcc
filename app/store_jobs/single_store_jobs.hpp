// Blocking jobs of one store operation, or one look-up and one operation, that
// commands and the letter analysis await: each takes its own copies and a
// store handle, runs once on the blocking pool and hands the result back.
// Only the event file, the CalDAV link choices and the VIP stop decide
// anything of their own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/store_jobs/context_jobs.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/mail/analysis/summaries.hpp"
#include "core/mail/letters/search_candidates.hpp"
#include "core/proposals/save_proposal.hpp"

namespace vrk::store_jobs {

// A file of a calendar event, its bytes as standard Base64 with padding.
struct EventFileText {
    std::string name;
    std::string mime;
    std::string base64;
    bool operator==(const EventFileText&) const = default;
};

// "не найдено: встреча" when the account holds no event of that uid (or of its
// instances), "не найдено: вложение встречи" when the event has no such file.
boost::asio::awaitable<Result<EventFileText>> event_file_read_job(shell::Runtime& runtime, StoreHandle store,
                                                                 std::string account_id, std::string uid,
                                                                 std::string file_id);

// The mailbox's CalDAV link (its account id compared exactly), or none.
boost::asio::awaitable<Result<std::optional<calendar::caldav::CalDavAccount>>> caldav_account_job(
    shell::Runtime& runtime, StoreHandle store, std::string account_id);

// Whether the mailbox has an enabled CalDAV link on a "yandex" address
// (lower case, as the provider writes its hosts).
boost::asio::awaitable<Result<bool>> yandex_caldav_job(shell::Runtime& runtime, StoreHandle store,
                                                      std::string account_id);

// Stops the VIP reminders of the letter with that Message-ID; false when no
// stored letter has it. `now` is the current Unix second.
boost::asio::awaitable<Result<bool>> vip_stop_mid_job(shell::Runtime& runtime, StoreHandle store, std::string mid,
                                                     std::int64_t now);

boost::asio::awaitable<Result<mail::EmbeddingCounts>> semantic_counts_job(shell::Runtime& runtime,
                                                                         StoreHandle store);
boost::asio::awaitable<Result<bool>> was_analyzed_job(shell::Runtime& runtime, StoreHandle store,
                                                     std::int64_t letter_id);
// Records the letter as analysed at `now` (Unix seconds).
boost::asio::awaitable<Status> mark_analyzed_job(shell::Runtime& runtime, StoreHandle store, std::int64_t letter_id,
                                                 std::int64_t now);
// The four counts of cached model results, taken before a deletion.
boost::asio::awaitable<Result<mail::AiResultCounts>> clear_model_results_job(shell::Runtime& runtime,
                                                                            StoreHandle store, bool dry);
// The contact's stored name for the address, empty when none.
boost::asio::awaitable<Result<std::string>> contact_name_job(shell::Runtime& runtime, StoreHandle store,
                                                            std::string email);
// A model's find in a letter, saved as a proposal of the letter; a request is
// always of kind "request" and without a time of day.
boost::asio::awaitable<Result<proposals::ProposalSaveOutcome>> model_proposal_job(shell::Runtime& runtime,
                                                                                 StoreHandle store,
                                                                                 std::string account_id,
                                                                                 proposals::LetterFind find,
                                                                                 std::int64_t now);
boost::asio::awaitable<Result<proposals::ProposalSaveOutcome>> request_proposal_job(shell::Runtime& runtime,
                                                                                   StoreHandle store,
                                                                                   std::string account_id,
                                                                                   proposals::LetterFind find,
                                                                                   std::int64_t now);

}  // namespace vrk::store_jobs
