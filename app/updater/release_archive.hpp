// A release archive: a gzip-compressed tar file that holds the application's
// executable at its top level. Only that one member is read; links, devices
// and other members are passed over. Verifying the archive comes before this.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::updater {

// The bytes of the regular file `name` ("name" or "./name") in the archive.
// Fails when the archive is broken or cut short, or holds no such file.
Result<std::vector<std::uint8_t>> executable_from_archive(std::span<const std::uint8_t> archive, std::string_view name);

}  // namespace vrk::updater
