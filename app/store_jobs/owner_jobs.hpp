// The store job behind the owner command: the user's identity with the names
// and addresses he entered himself and those of his mailboxes. The other
// people jobs are not here.
#pragma once

#include "app/records/owner_info.hpp"
#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::jobs {

// Four reads, each under its own hold of the store lock, so the parts are not
// one snapshot. The first failing read is the job's failure; nothing is written.
Result<records::OwnerInfo> owner_info_job(store::Store& store);

}  // namespace vrk::jobs
