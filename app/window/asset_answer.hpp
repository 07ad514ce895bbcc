// Answers one request of the page to its own origin from the asset table: the
// key with its fallbacks, the 500 answer when even the page skeleton is
// missing, the Content-Type, and the content security policy on HTML pages.
// Files outside the table (cached media) are the file scope's business.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/asset_table.hpp"
#include "app/window/page_policy.hpp"

namespace vrk::window {

struct AssetAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type first
    AssetBytes body;

    // The header's value, or empty.
    std::string_view header(std::string_view name) const;
};

struct AssetSite {
    const AssetTable* table = nullptr;
    std::string_view origin;  // "vrk://localhost"
    std::string_view policy;  // the configured content security policy
    std::vector<PageHash> global_hashes;  // of the scripts the shell puts in every page
};

AssetAnswer answer_asset_request(const AssetSite& site, std::string_view uri);

}  // namespace vrk::window
