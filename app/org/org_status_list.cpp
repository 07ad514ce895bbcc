/*
 * Builds the status list by joining the store's accounts with the sessions held in the application
 * state.
 */
#include "app/org/org_status_list.hpp"

#include "app/shell/organisation_lookups.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::org {

std::vector<records::OrgStatus> org_status_list(const shell::AppState& state) {
    auto accounts = mail::list_accounts(state.store());
    std::vector<records::OrgStatus> list;
    if (!accounts) return list;
    for (const auto& account : *accounts) {
        // A fresh record for each mailbox: without a session it keeps its defaults apart from the
        // account id.
        records::OrgStatus status;
        status.account_id = account.id;
        // Organisation models are not held by this program yet, so no
        // mailbox has them.
        if (auto session = shell::org_for_account(state, account.id)) {
            status.connected = true;
            status.org = session->org;
            status.access = session->access;
            status.mode = session->mode;
            status.own_models = session->own_models;
            status.service = session->service;
            status.admin = session->admin;
            // The domain rule is reported for "space" access that does not admit external boxes;
            // in other cases `only_domains` keeps its default, even if the session carries
            // domains.
            if (session->access == "space" && !session->external_boxes) status.only_domains = session->domains;
        }
        list.push_back(std::move(status));
    }
    return list;
}

}  // namespace vrk::org
