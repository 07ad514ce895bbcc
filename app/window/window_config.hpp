// The fixed configuration of the main window: the product's identity, the
// window's size limits, the page's own origin and the content security policy
// the page runs under. Constants only; nothing is read from files or the
// environment.
#pragma once

#include <string_view>

#include "app/shell/app_version.hpp"

namespace vrk::window {

inline constexpr std::string_view kProductName = "Ворна Кордант";
inline constexpr std::string_view kExecutableName = "vorna-mail";
inline constexpr std::string_view kAppVersion = shell::kAppVersion;

inline constexpr int kWindowWidth = 1320;
inline constexpr int kWindowHeight = 840;
inline constexpr int kMinWindowWidth = 1024;
inline constexpr int kMinWindowHeight = 680;

// The page's own origin: a scheme of ours on the reserved local host, so the
// window needs no network port.
inline constexpr std::string_view kAppScheme = "vrk";
inline constexpr std::string_view kAppOrigin = "vrk://localhost";
inline constexpr std::string_view kStartUri = "vrk://localhost/index.html";

// Local files shown in the page (cached Telegram media), "asset://localhost/<path>".
inline constexpr std::string_view kFileScheme = "asset";
inline constexpr std::string_view kFileOrigin = "asset://localhost";

// The name of the page's message channel to the back end.
inline constexpr std::string_view kBridgeChannel = "vrk";

// What the page may load. Scripts are the page's own. The page talks to the
// back end through the window's message channel, never over the network, so
// connect-src names the application's own schemes and in-memory addresses
// only: no script can hand what it reads to a server. Remote pictures
// (img-src http: https:) stay, by both schemes as letters reference them: the
// letter view loads a letter's pictures when the user asks for them. Frames
// may show web pages (bot pages); the window keeps the top frame on the
// page's origin.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; font-src 'self' "
    "data:; img-src 'self' data: blob: https: http: cid: asset: http://asset.localhost; media-src 'self' data: blob: "
    "mediastream: asset: http://asset.localhost; frame-src 'self' about: data: https:; connect-src 'self' data: blob: "
    "asset:; worker-src 'self' blob:";

}  // namespace vrk::window
