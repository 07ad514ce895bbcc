/*
 * Builds the download list by joining the mirror's base to the file's last path segment, then
 * appending the original address.
 */
#include "app/commands/download_sources.hpp"

namespace vrk::commands {

std::vector<std::string> model_download_sources(const std::optional<std::string>& mirror_base,
                                                std::string_view address) {
    std::vector<std::string> sources;
    if (mirror_base) {
        std::string_view base = *mirror_base;
        while (!base.empty() && base.back() == '/') base.remove_suffix(1);
        if (!base.empty()) {
            const auto slash = address.rfind('/');
            // With base "m//" and address "x/a.bin" the mirror entry is "m/models/a.bin".
            const std::string_view file = slash == std::string_view::npos ? address : address.substr(slash + 1);
            sources.push_back(std::string(base) + "/models/" + std::string(file));
        }
    }
    // Added unconditionally, so the list is not empty even without a mirror.
    sources.emplace_back(address);
    return sources;
}

}  // namespace vrk::commands
