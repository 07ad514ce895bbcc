/*
 * Writes an OwnerInfo as one JSON object, mapping the snake_case members to camelCase keys; the
 * order of the calls sets the order of the keys.
 */
#include "app/records/owner_info.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const OwnerInfo& o) {
    w.begin_object()
        .field("names", o.names)
        .field("addrs", o.addrs)
        .field("signature", o.signature)
        .field("manualNames", o.manual_names)
        .field("about", o.about)
        .field("accountAddrs", o.account_addrs)
        .field("extraAddrs", o.extra_addrs)
        .field("primary", o.primary)
        .end_object();
}

}  // namespace vrk::records
