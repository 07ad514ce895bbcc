// Opening the application's store at start-up: vrk.sqlite in the data folder,
// with the mail store's repairs of stored letters run by the opening and the
// send queue put right after a run that ended mid-send. Which folder is used
// and what happens when the store cannot be had is the caller's business.
#pragma once

#include <filesystem>
#include <memory>

#include "core/error/result.hpp"
#include "core/store/store.hpp"

namespace vrk::shell {

inline constexpr const char* kStoreFileName = "vrk.sqlite";

// Creates the data folder when missing (0700), opens (or creates) the store in
// it and, once, turns letters left "sending" into failed ones, so that no
// letter goes out twice after a crash. A failure of that last step is logged
// and does not stop the start: the store itself is usable.
Result<std::shared_ptr<store::Store>> open_application_store(const std::filesystem::path& data_folder);

}  // namespace vrk::shell
