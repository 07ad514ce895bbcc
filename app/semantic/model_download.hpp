// Getting the embedding model ready: each of its files that is not in the
// model's folder yet is downloaded (through a ".part" file, so a broken
// download never passes for a file), then the model is loaded into the
// managed slot and the index builder is started. What the model computes is
// core/semantic/; which letters get vectors is index_builder.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::semantic {

// Reports "semantic-progress" {phase "download", done, total} while files
// arrive and {phase "ready"} once the model is loaded. A file answered with a
// status outside 200–299 fails with "загрузка <file>: <status>". A model that
// does not load has its files removed, so the next try fetches them afresh.
boost::asio::awaitable<Status> download_embedding_model(shell::AppHandle app);

// The start-up switch: prepares the model when the user switched search by
// meaning on in an earlier run (the setting "semantic_on" holds exactly "1").
boost::asio::awaitable<void> resume_semantic_index(shell::AppHandle app);

}  // namespace vrk::semantic
