// OrgStatus: how one mailbox stands with the organisation server, as the
// organisation commands answer it (one per mailbox). Only written; building
// it from the stored organisation sessions is the organisation code's job.
#pragma once

#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::records {

// Without an organisation session every text is empty and every flag false.
struct OrgStatus {
    std::string account_id;
    bool connected = false;  // a session is stored for the mailbox
    std::string org;
    std::string access;  // "space": a mailbox inside the organisation's space
    std::string mode;
    bool own_models = false;  // the session allows the user's own models
    std::string service;
    bool models = false;  // organisation models are loaded for the mailbox
    bool admin = false;
    std::vector<std::string> only_domains;  // only for "space" without external mailboxes

    bool operator==(const OrgStatus&) const = default;
};

void write_json(json::Writer& w, const OrgStatus& status);

}  // namespace vrk::records
