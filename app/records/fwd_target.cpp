#include "app/records/fwd_target.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::records {

// In the array form all three elements must be given, null for an absent one.
void FwdTarget::read(json::RecordReader& r) {
    r.optional("accountId", account_id).optional("roomId", room_id).optional("email", email);
}

}  // namespace vrk::records
