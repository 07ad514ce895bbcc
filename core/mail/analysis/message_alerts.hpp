// Reading the alerts filed on one letter. Raising alerts (the requisites scan)
// and resolving them belong elsewhere in the mail store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/analysis/mail_alert.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// The letter's alerts by ascending id. Takes the store lock itself. A stored
// payload that does not decode fails the whole read with a JSON error: an alert
// about changed bank details must never be dropped silently.
Result<std::vector<MailAlert>> message_alerts(store::Store& store, std::int64_t message_id);

}  // namespace vrk::mail
