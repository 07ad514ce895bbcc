/*
 * Converts an organisation session between its struct and the JSON text the vault holds. Writing
 * goes through org_session_json into the vault's put_text; reading goes through the vault's typed
 * get, which decodes with OrgSession::read. The two sides share nothing but the key names, so a
 * member added or renamed on one side must change on the other too. The caller supplies the
 * complete vault key.
 */
#include "app/secrets/org_session.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::secrets {

void OrgSession::read(json::RecordReader& r) {
    // Only these three are demanded of the stored text; a member added later belongs among the
    // defaulted ones, or sessions saved before it would stop decoding.
    r.required("accountId", account_id)
        .required("email", email)
        .required("service", service)
        .defaulted("token", token)
        .defaulted("org", org)
        .defaulted("access", access)
        .defaulted("spaceId", space_id)
        .defaulted("mode", mode)
        .defaulted("ownModels", own_models)
        .defaulted("externalBoxes", external_boxes)
        .defaulted("domains", domains)
        .defaulted("members", members)
        .defaulted("personalOnOrg", personal_on_org)
        .defaulted("support", support)
        .defaulted("admin", admin)
        .defaulted("at", at);
}

std::string org_session_json(const OrgSession& s) {
    json::Writer w;
    w.begin_object()
        .field("accountId", s.account_id)
        .field("email", s.email)
        .field("service", s.service)
        .field("token", s.token)
        .field("org", s.org)
        .field("access", s.access)
        .field("spaceId", s.space_id)
        .field("mode", s.mode)
        .field("ownModels", s.own_models)
        .field("externalBoxes", s.external_boxes)
        .field("domains", s.domains)
        .field("members", s.members)
        .field("personalOnOrg", s.personal_on_org)
        .field("support", s.support)
        .field("admin", s.admin)
        .field("at", s.at)
        .end_object();
    return w.take();
}

Result<OrgSession> read_org_session(std::string_view text) { return json::read_record<OrgSession>(text); }

Result<std::optional<OrgSession>> vault_get_org_session(Vault& vault, const std::string& key) {
    return vault.get<OrgSession>(key);
}

Status vault_put_org_session(Vault& vault, const std::string& key, const OrgSession& session) {
    return vault.put_text(key, org_session_json(session));
}

}  // namespace vrk::secrets
