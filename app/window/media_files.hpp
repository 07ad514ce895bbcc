// Local files the page shows through "asset://localhost/<path>": only regular
// files below one root folder (the cache's "telegram" folder). The path is
// resolved first, so ".." and symbolic links cannot lead out of the root, and
// the file is then opened without following a link in its last step.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/window/asset_answer.hpp"

namespace vrk::window {

// The path an asset address names (percent-decoded), or empty for another origin.
std::filesystem::path media_file_path(std::string_view uri);

// The file's answer: 200 with its bytes, 403 outside the root, 404 when missing.
AssetAnswer answer_media_request(const std::filesystem::path& root, std::string_view uri);

}  // namespace vrk::window
