// One stored letter and its whole thread turned into proposals: the mailbox's
// model is asked for the thread's agreements, every acceptable item is stored
// as a proposal, the latest letters are checked without the model for a
// request that waits for the user's reply, the letter is recorded as analysed,
// and a report says what was decided and why. Raises only the model alert;
// announcing the new proposals is the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/proposals/analysis_report.hpp"

namespace vrk::models {

// A failed model request stores nothing and leaves the letter unmarked; a
// failed store of a proposal ends the run with the proposals before it kept.
boost::asio::awaitable<Result<proposals::AnalyzeReport>> analyze_letter(shell::AppHandle app,
                                                                        shell::AppState& state,
                                                                        std::int64_t message_id);

}  // namespace vrk::models
