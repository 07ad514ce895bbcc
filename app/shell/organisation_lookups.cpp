#include "app/shell/organisation_lookups.hpp"

#include <cstdlib>

#include "core/text/unicode.hpp"

namespace vrk::shell {

std::string org_support_address(const AppState& state) {
    auto from_organisation = state.read_organisations([](const auto& organisations) -> std::string {
        for (const auto& [account, session] : organisations)
            if (session.support.find('@') != std::string::npos) return session.support;
        return {};
    });
    if (!from_organisation.empty()) return from_organisation;
    const char* env = std::getenv("SUPPORT_EMAIL");
    if (env && text::is_valid_utf8(env) && std::string_view(env).find('@') != std::string_view::npos) return env;
    return kBuiltInSupportAddress;
}

std::string busy_detail_mode(const AppState& state) {
    auto value = state.store().get_setting("busy_detail");
    return value && *value && **value == "busy" ? "busy" : "titles";
}

}  // namespace vrk::shell
