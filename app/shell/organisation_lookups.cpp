/*
 * Answers questions about the organisation sessions held in the application state, and applies the
 * domain rule of spaces to an address being added. Each lookup hands a callback to
 * read_organisations and returns copies made inside it, so no result refers into the map
 * afterwards. A session's "access" text decides which lookups consider it, and org_connection_of
 * turns a session into what a server call needs. Where several sessions could serve, the map's own
 * order settles which one is first.
 */
#include "app/shell/organisation_lookups.hpp"

#include <cstdlib>
#include <set>

#include "core/text/unicode.hpp"

namespace vrk::shell {
namespace {

bool acts_for_organisation(const secrets::OrgSession& session) {
    return session.access == "personal" || session.access == "space";
}

// Blanks go first, so that a slash standing before them is reached too: "host// " becomes "host//"
// and then "host". Callers can therefore compare and extend the result without caring how the
// service was typed.
std::string base_address(std::string_view service) {
    std::string_view base = text::trim(service);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

// The separator is added only once there is text, so leading empty items leave no trace: {"", "a"}
// gives "a", while {"a", "", "b"} with "," gives "a,,b".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

}  // namespace

// The email is passed on as it is, even when empty; it is no condition for a connection.
std::optional<OrgConnection> org_connection_of(const secrets::OrgSession& session) {
    if (session.token.empty() || session.service.empty()) return std::nullopt;
    return OrgConnection{base_address(session.service), session.token, session.email};
}

std::optional<secrets::OrgSession> org_for_account(const AppState& state, std::string_view account_id) {
    return state.read_organisations([&](const auto& organisations) -> std::optional<secrets::OrgSession> {
        auto it = organisations.find(std::string(account_id));
        if (it == organisations.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<OrgConnection> org_server_for_account(const AppState& state,
                                                    std::optional<std::string_view> account_id) {
    return state.read_organisations([&](const auto& organisations) -> std::optional<OrgConnection> {
        if (account_id) {
            auto it = organisations.find(std::string(*account_id));
            if (it == organisations.end() || !acts_for_organisation(it->second)) return std::nullopt;
            return org_connection_of(it->second);
        }
        for (const auto& [account, session] : organisations)
            if (acts_for_organisation(session)) return org_connection_of(session);
        return std::nullopt;
    });
}

std::vector<OrgConnection> distinct_org_servers(const AppState& state) {
    return state.read_organisations([](const auto& organisations) {
        std::vector<OrgConnection> servers;
        std::set<std::string> seen;
        for (const auto& [account, session] : organisations) {
            if (session.access != "space") continue;
            auto connection = org_connection_of(session);
            // The lower-cased base is only the key for spotting repeats; the connection keeps its
            // own spelling. With "Host/" and "host" the key is "host" both times and the base
            // "Host" of the first is returned. The connection is tested first because there is no
            // base to read without one.
            if (connection && seen.insert(text::to_lower(connection->base)).second)
                servers.push_back(std::move(*connection));
        }
        return servers;
    });
}

std::string org_support_address(const AppState& state) {
    auto from_organisation = state.read_organisations([](const auto& organisations) -> std::string {
        for (const auto& [account, session] : organisations)
            if (session.support.find('@') != std::string::npos) return session.support;
        // The empty text can stand for "none found", since an address returned above contains "@".
        return {};
    });
    if (!from_organisation.empty()) return from_organisation;
    const char* env = std::getenv("SUPPORT_EMAIL");
    // getenv answers null for an unset variable, so that is tested before the text is read.
    if (env && text::is_valid_utf8(env) && std::string_view(env).find('@') != std::string_view::npos) return env;
    return kBuiltInSupportAddress;
}

std::optional<std::string> check_space_domain_policy(const AppState& state, std::string_view email) {
    const std::string_view address = text::trim(email);
    const auto at = address.rfind('@');
    const std::string domain = text::to_lower(at == std::string_view::npos ? address : address.substr(at + 1));
    // The sessions are copied out so that the comparisons and the message are made after the
    // callback has ended.
    const auto sessions = state.read_organisations([](const auto& organisations) {
        std::vector<secrets::OrgSession> copies;
        for (const auto& [account, session] : organisations) copies.push_back(session);
        return copies;
    });
    for (const auto& session : sessions) {
        // A space restricts nothing when it admits external boxes or names no domains: an empty
        // list means no rule, not a ban on every address.
        if (session.access != "space" || session.external_boxes || session.domains.empty()) continue;
        bool listed = false;
        // The typed domain is lower-cased in full (Cyrillic domains included);
        // the listed ones are folded the same way, or "Пример.рф" on the list
        // would refuse the very domain it names.
        for (const auto& allowed : session.domains) listed = listed || text::to_lower(allowed) == domain;
        if (listed) continue;
        const std::string organisation = session.org.empty() ? "вашей организации" : "«" + session.org + "»";
        return "в " + organisation + " рядом с рабочим ящиком подключаются только ящики доменов: " +
               joined(session.domains, ", ") + " — так решил администратор пространства";
    }
    return std::nullopt;
}

// The empty text is written rather than the write being skipped, so a list saved earlier for this
// account does not outlive the session's change from "space" to other access.
void save_space_domains(store::Store& store, const secrets::OrgSession& session) {
    const std::string value = session.access == "space" ? joined(session.domains, ",") : std::string();
    (void)store.set_setting("space_domains:" + session.account_id, value);
}

std::string busy_detail_mode(const AppState& state) {
    auto value = state.store().get_setting("busy_detail");
    // Three conditions in order: the read succeeded, the setting exists, and its text matches.
    return value && *value && **value == "busy" ? "busy" : "titles";
}

}  // namespace vrk::shell
