// The test for automated and mass-mailing senders, shared by the reply
// tracking, the search ranking, the briefing's top senders and the proposal
// code. Classifying whole letters is a separate matter.
#pragma once

#include <string_view>

namespace vrk::mail {

// Whether an address (or shown name), already lower-cased by the caller,
// contains one of the bulk-sender words ("noreply", "info@", "mailer" …).
// It does not fold case itself.
bool is_bulk_sender(std::string_view lowered);

}  // namespace vrk::mail
