/*
 * Writes an OrgStatus as one JSON object under camelCase keys; no key is conditional, so a mailbox
 * without a session still yields the full shape.
 */
#include "app/records/org_status.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const OrgStatus& s) {
    w.begin_object()
        .field("accountId", s.account_id)
        .field("connected", s.connected)
        .field("org", s.org)
        .field("access", s.access)
        .field("mode", s.mode)
        .field("ownModels", s.own_models)
        .field("service", s.service)
        .field("models", s.models)
        .field("admin", s.admin)
        .field("onlyDomains", s.only_domains)
        .end_object();
}

}  // namespace vrk::records
