/*
 * Builds a group's heading from its key, with the organisation session consulted only for keys
 * without the employer prefix.
 */
#include "app/models/model_group_title.hpp"

#include "app/shell/organisation_lookups.hpp"

namespace vrk::models {

std::string model_group_title(std::string_view key, const shell::AppState& state, std::string_view account_id) {
    if (key.starts_with(kEmployerGroupPrefix))
        return "Личное · на моделях " + std::string(key.substr(kEmployerGroupPrefix.size()));
    // A session with an empty org name falls back to the key, so the heading still names the
    // group.
    if (auto session = shell::org_for_account(state, account_id); session && session->access == "space")
        return "Работа · " + (session->org.empty() ? std::string(key) : session->org);
    if (key.empty()) return "Личные ящики";
    return "Личное · " + std::string(key);
}

}  // namespace vrk::models
