// Where this installation looks for updates and how it trusts them: the key
// releases are signed with and the update-manifest endpoints, as the build
// gives them, and the updater built from them for one check or installation,
// with the organisation's own update endpoint in front. Nothing is kept
// between uses: an organisation server connected meanwhile counts at the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/updater/release_signature.hpp"
#include "core/error/result.hpp"
#include "core/net/http_client.hpp"

namespace vrk::shell {
class AppHandle;
}

namespace vrk::updater {

// The values of the build, and of a test: registered as managed state, the
// program's own values when none is.
struct UpdateSource {
    static constexpr std::string_view kManagedAs = "updates";

    // The Base64 form of the release key's public key file.
    std::string key;
    // Update-manifest addresses separated by spaces, commas or semicolons.
    std::string endpoints;
    // How requests are made; its clock also bounds the check and the download.
    net::HttpOptions http;

    static UpdateSource built_in();
};

// One updater: the key and the endpoints in the order they are tried.
struct Updater {
    ReleaseKey key;
    std::vector<std::string> endpoints;
    net::HttpOptions http;
};

// The organisation endpoint first (from the chat state's server address, when
// it is an HTTPS one), then the build's own, each once and each an HTTPS
// address. Fails with the user's text when the build has no key or no
// endpoint is left.
Result<Updater> configure_updater(const UpdateSource& source, std::optional<std::string_view> org_server);

// The same for the running application: its registered source or the
// build's, and the chat state's server when one is registered.
Result<Updater> configure_updater(const shell::AppHandle& app);

}  // namespace vrk::updater
