// The store's single-value lookups and single-statement updates: one fixed
// statement each, read for its first row (or run for its effect) on the
// connection of a caller that holds the store lock. What a missing row means is
// the caller's: the lookups that always find a row say so below; every other
// one fails with "Query returned no rows" when nothing matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::store {

class Connection;

// The three texts under which an object is filed in the trash.
struct TrashLabel {
    std::string title;
    std::string detail;      // may be empty
    std::string account_id;  // empty when the object belonged to no mailbox

    bool operator==(const TrashLabel&) const = default;
};

// A proposal's place in the sync: its revision and the local and acknowledged
// change counts.
struct ProposalSyncState {
    std::int64_t revision = 0;
    std::int64_t local_seq = 0;
    std::int64_t ack_seq = 0;

    bool operator==(const ProposalSyncState&) const = default;
};

// The person's smallest address in byte order; none when the person has none
// (always a row, never "no rows").
Result<std::optional<std::string>> person_primary_email(Connection& conn, std::int64_t person_id);

// The sync id of an event's object-sync entry.
Result<std::string> event_sync_id(Connection& conn, std::string_view local_key);

// The address most written to among the contacts of that name. SQLite's lower()
// folds only Latin letters, so a Cyrillic name matches only in the same case.
Result<std::string> contact_email_by_name(Connection& conn, std::string_view name);

Result<std::string> task_title(Connection& conn, std::int64_t task_id);

// The lower-cased sender of the newest letter of the thread outside trash, junk
// and shared folders.
Result<std::string> thread_senders(Connection& conn, std::string_view account_id, std::string_view thread_key);

// A signature as a trash item: its name as stored, "подпись", no mailbox. The id
// is given as text and matches the integer id of the same digits.
Result<TrashLabel> signature_name(Connection& conn, std::string_view signature_id);

// A draft as a trash item: its subject as stored, or "Черновик без темы" when it
// is blank; "кому: " and the trimmed recipients, or nothing when they are blank;
// its mailbox or nothing.
Result<TrashLabel> draft_label(Connection& conn, std::string_view draft_id);

Result<ProposalSyncState> proposal_sync_state(Connection& conn, std::int64_t proposal_id);

// Whether the letter has an alert still open (always a row).
Result<bool> message_has_open_alert(Connection& conn, std::int64_t message_id);

// Whether the proposal takes part in the sync.
Result<bool> proposal_is_synced(Connection& conn, std::int64_t proposal_id);

// How many letters the user has sent to the address; 0 when it is no contact
// (always a row).
Result<std::int64_t> contact_last_sent(Connection& conn, std::string_view email);

Result<std::int64_t> obj_sync_revision(Connection& conn, std::string_view kind, std::string_view local_key);

// Marks an event's sync entry purged and counts one more local change, which
// makes it pending again. Answers the rows changed: 0 for an unknown sync id or
// one that is not an event's.
Result<std::uint64_t> purge_event_sync_entry(Connection& conn, std::string_view sync_id);

// Removes a sync entry outright; answers the rows changed.
Result<std::uint64_t> delete_obj_sync_entry(Connection& conn, std::string_view sync_id);

}  // namespace vrk::store
