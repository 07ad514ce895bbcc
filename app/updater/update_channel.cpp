/*
 * Builds an updater from the build's values and the organisation server's address. The key is read
 * before the endpoints, so a build without a usable key fails whatever servers are set. Addresses
 * that are not HTTPS are left out without an error, and only an empty final list fails. The result
 * owns its strings and does not depend on the source afterwards.
 */
#include "app/updater/update_channel.hpp"

#include <algorithm>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"
#include "app/updater/update_values.hpp"
#include "core/text/unicode.hpp"

namespace vrk::updater {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kManifestPath = "/updates/latest.json";

// Keeps the first position of a repeated address, so an organisation endpoint the build also lists
// stays in front.
void add_once(std::vector<std::string>& list, std::string url) {
    if (std::find(list.begin(), list.end(), url) == list.end()) list.push_back(std::move(url));
}

}  // namespace

UpdateSource UpdateSource::built_in() {
    return UpdateSource{.key = std::string(kBuildUpdateKey), .endpoints = std::string(kBuildUpdateEndpoints), .http = {}};
}

Result<Updater> configure_updater(const UpdateSource& source, std::optional<std::string_view> org_server) {
    const auto key_text = text::trim(source.key);
    if (key_text.empty())
        return CoreError::other("в этой сборке обновления не настроены — скачайте новую версию у администратора");
    const auto key = read_release_key(key_text);
    if (!key) return CoreError::other("ключ проверки обновлений в этой сборке не читается");

    Updater updater{.key = *key, .endpoints = {}, .http = source.http};
    if (org_server) {
        auto base = text::trim(*org_server);
        while (base.ends_with('/')) base.remove_suffix(1);
        if (base.starts_with(kHttps)) updater.endpoints.push_back(std::string(base) + std::string(kManifestPath));
    }
    std::string_view rest = source.endpoints;
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" ,;");
        const auto piece = text::trim(rest.substr(0, end));
        // Neighbouring separators, as in a comma followed by a space, leave an empty piece, which
        // is dropped here.
        if (piece.size() >= 8 && piece.starts_with(kHttps)) add_once(updater.endpoints, std::string(piece));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (updater.endpoints.empty()) return CoreError::other("не задан сервер обновлений");
    return updater;
}

Result<Updater> configure_updater(const shell::AppHandle& app) {
    const auto* registered = app.managed().find<UpdateSource>();
    const auto source = registered ? *registered : UpdateSource::built_in();
    std::optional<std::string> org;
    if (const auto* chats = app.managed().find<chats::ChatState>()) org = chats->server_url();
    return configure_updater(source, org);
}

}  // namespace vrk::updater
