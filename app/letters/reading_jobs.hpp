// The store jobs behind the mail reading commands: the accounts, the folders
// and their counts, letter lists, search, one letter, a letter by its
// Message-ID, a thread and the important letters. Each runs on the blocking
// pool (store_jobs.hpp) and calls the store's operations, each of which takes
// the store lock for itself. The commands that start them are theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/letters/letter_list.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::letters {

// A page of the letter list when none is asked for; search answers at most
// kSearchLimit letters whatever is asked.
inline constexpr std::int64_t kLetterPage = 100;
inline constexpr std::int64_t kSearchLimit = 50;
// Important letters: the days looked back when none are given, and the score
// a letter needs.
inline constexpr std::int64_t kImportantDays = 7;
inline constexpr std::int32_t kImportantScore = 5;

Result<std::vector<mail::AccountSummary>> accounts_job(store::Store& store);
Result<std::vector<std::string>> folder_roles_job(store::Store& store, const std::string& account_id);
Result<std::vector<mail::FolderCount>> folder_counts_job(store::Store& store, const std::string& account_id);

// Every folder, letters being moved left out, newest first; all accounts when
// none is named, kLetterPage letters from offset 0 unless asked otherwise.
Result<std::vector<mail::MessageSummary>> messages_job(store::Store& store, const std::optional<std::string>& account_id,
                                                       std::optional<std::int64_t> limit,
                                                       std::optional<std::int64_t> offset);

// One page of the query's letters and the count of all its matches, taken
// under one hold of the store lock.
Result<mail::MessagePage> query_job(store::Store& store, const mail::MessageQuery& query);

// A text without search terms answers nothing without reading the index.
Result<std::vector<mail::MessageSummary>> search_job(store::Store& store, const std::string& query);

Result<mail::MessageDetail> message_job(store::Store& store, std::int64_t id);
Result<std::optional<std::int64_t>> message_by_mid_job(store::Store& store, const std::string& mid);
Result<std::vector<mail::MessageDetail>> thread_job(store::Store& store, const std::string& account_id,
                                                    const std::string& key);

// The ids of the reply queue's letters, of the listed accounts only when the
// list is not empty (ids compared byte for byte), in the queue's order.
Result<std::vector<std::int64_t>> important_ids_job(store::Store& store, std::int64_t days,
                                                    const std::optional<std::vector<std::string>>& accounts);

}  // namespace vrk::letters
