// A mailbox's session with the organisation's service: its organisation token
// and what the service said about the organisation and the user's access, kept
// in the vault under "org:session:" and the account identifier. The token
// exchange, the refresh and what the flags allow belong to the organisation code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::secrets {

struct OrgSession {
    static constexpr std::string_view kDecodingName = "OrgSession";
    std::string account_id;
    std::string email;
    std::string service;
    std::string token;  // a secret
    std::string org;
    std::string access;  // "space" or "personal" are acted on
    std::string space_id;
    std::string mode;
    bool own_models = true;
    bool external_boxes = true;
    std::vector<std::string> domains;
    std::vector<std::string> members;
    bool personal_on_org = false;
    std::string support;
    bool admin = false;
    std::int64_t at = 0;  // Unix seconds of the exchange

    void read(json::RecordReader& r);
    bool operator==(const OrgSession&) const = default;
};

// Every key always written, in declared order.
std::string org_session_json(const OrgSession& session);
Result<OrgSession> read_org_session(std::string_view text);

Result<std::optional<OrgSession>> vault_get_org_session(Vault& vault, const std::string& key);
Status vault_put_org_session(Vault& vault, const std::string& key, const OrgSession& session);

}  // namespace vrk::secrets
