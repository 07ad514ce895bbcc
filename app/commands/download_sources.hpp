// Where a model file is downloaded from: the organisation's mirror first (its
// "/models/" folder), then the file's own address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::commands {

// One or two addresses, the mirror's first. A mirror base that is nothing but
// slashes counts as no mirror.
std::vector<std::string> model_download_sources(const std::optional<std::string>& mirror_base,
                                                std::string_view address);

}  // namespace vrk::commands
