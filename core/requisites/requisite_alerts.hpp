// The requisites each counterparty has shown in the user's letters and the
// alerts raised when a letter brings new ones: the counterparty key, the rescan
// that rebuilds both from the stored letters, and the change of an alert's
// status. Reading a letter's alerts is mail/message_alerts.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/analysis/mail_alert.hpp"
#include "core/requisites/requisite.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::requisites {

// Who sent a letter: the sender's mail domain, or the whole address for the
// public mail services (and for an address without "@"), trimmed and lower-cased.
std::string counterparty_of(std::string_view sender_address);

// The counterparty's known requisites with the number of letters that showed
// each, most recently seen first.
Result<std::vector<std::pair<Requisite, std::int64_t>>> requisites_of_counterparty(store::Store& store,
                                                                                   std::string_view counterparty);

// Files an "open" alert on the letter; `now` is its creation time. Answers its id.
Result<std::int64_t> insert_requisite_alert(store::Store& store, std::int64_t message_id,
                                            const mail::RequisitesChange& change, std::int64_t now);

// Records that the letter (of `letter_date`) showed the requisites: a new row,
// or one more sighting of a known (bank code, account) pair, whose taxpayer
// number is filled in when the letter has one.
Status upsert_requisite(store::Store& store, std::string_view counterparty, const Requisite& requisite,
                        std::int64_t message_id, std::int64_t letter_date);

// The user's resolution of an alert; an unknown id changes nothing.
Status set_alert_status(store::Store& store, std::int64_t alert_id, mail::AlertStatus status);

// Rebuilds the known requisites and the open alerts from the stored letters,
// oldest first (sent, junk and shared folders left out), and answers the number
// of alerts raised. Resolved alerts stay and keep their letters from new ones.
// Rescans never overlap: one that starts while another runs waits for it.
Result<std::int64_t> rebuild_requisite_alerts(store::Store& store, std::int64_t now);

}  // namespace vrk::requisites
