#include "app/window/link_policy.hpp"

#include <cctype>
#include <string>

#include "app/window/window_config.hpp"

namespace vrk::window {
namespace {

std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(uri.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

bool on_app_origin(std::string_view uri) {
    return uri == kAppOrigin || (uri.starts_with(kAppOrigin) && uri[kAppOrigin.size()] == '/');
}

}  // namespace

bool opens_outside(std::string_view uri) {
    const std::string scheme = scheme_of(uri);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

platform::NavigationDecision decide_navigation(std::string_view uri, platform::NavigationKind kind) {
    using platform::NavigationDecision;
    using platform::NavigationKind;
    if (on_app_origin(uri)) return kind == NavigationKind::NewWindow ? NavigationDecision::Refuse : NavigationDecision::Follow;
    // A form's fields would go with it, to a server or into the browser's
    // address: they stay in the application.
    if (kind == NavigationKind::FormSubmit) return NavigationDecision::Refuse;
    const std::string scheme = scheme_of(uri);
    if (opens_outside(uri)) {
        // A followed link or a new window leaves the page: the system browser
        // takes it. Other loads of web addresses are frames (bot pages), or
        // the top frame, which the window keeps on the page's origin.
        if (kind == NavigationKind::LinkClick || kind == NavigationKind::NewWindow || scheme == "mailto" ||
            scheme == "tel")
            return NavigationDecision::OpenOutside;
        return NavigationDecision::Follow;
    }
    if (kind != NavigationKind::NewWindow && (scheme == "about" || scheme == "data" || scheme == "blob"))
        return NavigationDecision::Follow;
    return NavigationDecision::Refuse;
}

}  // namespace vrk::window
