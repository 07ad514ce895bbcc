// One look at the update server: the first endpoint that answers decides what
// is offered for this platform, within 30 seconds for the whole look. And the
// found release as the front end sees it. Downloading is update_download.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/updater/release_manifest.hpp"
#include "app/updater/update_channel.hpp"
#include "core/json/writer.hpp"

namespace vrk::updater {

// A newer release offered for this platform, or nothing. A manifest that is
// not a valid release description, offers nothing for this platform or
// nothing later than `running` is "nothing". Fails with the user's text: the
// server silent for 30 seconds, or no endpoint reachable (logged).
boost::asio::awaitable<Result<std::optional<OfferedRelease>>> check_for_update(const Updater& updater,
                                                                               std::string running);

// The found update as the front end receives it.
struct UpdateInfo {
    std::string version;
    std::string current;
    std::string notes;
    std::optional<std::int64_t> date;
};

UpdateInfo update_info_from(const OfferedRelease& release, std::string_view running);

// Keys "version", "current", "notes", "date" in that order.
void write_json(json::Writer& w, const UpdateInfo& info);

}  // namespace vrk::updater
