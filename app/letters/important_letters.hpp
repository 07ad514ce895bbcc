// The important letters of the last days, as the letter list marks them, and
// the classing of the stored letters that the choice relies on: the letters of
// the period are classed before they are read, the rest of the store in the
// background, so that the first call after a large synchronisation answers in
// time instead of classing every letter first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::letters {

// Starts classing every stored letter that has no class yet as a background
// job, unless one runs; a failure is one warning in the log.
void class_letters_in_background(const shell::AppHandle& app, shell::AppState& state);

// The ids of the reply queue's letters of the last `days` days, of the listed
// accounts only when the list is not empty. Blocking: call it from a job.
Result<std::vector<std::int64_t>> important_letters(const shell::AppHandle& app, shell::AppState& state,
                                                    std::int64_t days,
                                                    const std::optional<std::vector<std::string>>& accounts);

}  // namespace vrk::letters
