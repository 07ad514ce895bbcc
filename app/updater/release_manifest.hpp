// The update manifest an update server publishes: the offered version, its
// notes and date, and per platform the address of the release archive and the
// archive's signature. Reading it and telling whether it offers something
// newer for this platform; fetching it and checking the archive are elsewhere.
//
//   {"version": "0.83.0", "notes": "…", "pub_date": "2026-12-20T10:00:00+03:00",
//    "platforms": {"linux-x86_64": {"url": "https://…/vorna-mail-0.83.0.tar.gz",
//                                   "signature": "<the signature file's text>"}}}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::updater {

// The platform key of this build ("linux-x86_64", "linux-aarch64").
std::string_view this_platform();

// One offered release for this platform.
struct OfferedRelease {
    std::string version;
    std::string notes;              // "" when the manifest has none
    std::optional<std::int64_t> date;  // Unix seconds, the manifest's UTC offset applied
    std::string url;                // the archive
    std::string signature;          // the archive's signature file, as text
};

// The release the manifest offers for `platform`, or nothing when it offers
// none for it; a manifest that is not a valid release description fails.
Result<std::optional<OfferedRelease>> read_manifest(std::string_view text, std::string_view platform);

// Whether `offered` is a later version than `running`: both dot-separated
// decimal numbers, compared number by number (a missing number counts as 0).
// A text that is not such a version is never later.
bool is_later_version(std::string_view offered, std::string_view running);

// An RFC 3339 time ("2026-12-20T10:00:00+03:00", "…Z", fractions allowed) as
// Unix seconds; nothing when it is not one.
std::optional<std::int64_t> rfc3339_seconds(std::string_view text);

}  // namespace vrk::updater
