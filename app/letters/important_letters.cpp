/*
 * Answers which letters are important straight from the store, then sets off the classing of the
 * remaining ones as a detached task. A flag in the shared state admits one such task at a time:
 * the starter raises it and the task lowers it when its store job is over.
 */
#include "app/letters/important_letters.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/letters/reading_jobs.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/analysis/analysis_selection.hpp"

namespace vrk::letters {

namespace asio = boost::asio;

namespace {

Result<std::uint64_t> class_every_letter(store::Store& store) { return mail::classify_unclassified(store); }

asio::awaitable<void> class_letters(shell::AppHandle app, shell::AppState& state) {
    auto classed = co_await shell::with_store(app.runtime(), state, class_every_letter);
    if (!classed) log::module_logger("vrk_lib::commands")->warn("классы писем: {}", classed.error().text());
    // Reached after a failed job too, so a later call can start the classing again.
    state.classing_letters().store(false);
    state.classing_letters().notify_all();
}

}  // namespace

void class_letters_in_background(const shell::AppHandle& app, shell::AppState& state) {
    // The exchange tests and sets in one step: of two simultaneous callers one gets false and
    // starts the task, the other gets true and leaves.
    if (state.classing_letters().exchange(true)) return;
    asio::co_spawn(app.runtime().executor(), class_letters(app, state), asio::detached);
}

Result<std::vector<std::int64_t>> important_letters(const shell::AppHandle& app, shell::AppState& state,
                                                    std::int64_t days,
                                                    const std::optional<std::vector<std::string>>& accounts) {
    auto ids = important_ids_job(state.store(), days, accounts);
    // After the answer: the background classing must not hold up this call's lock.
    class_letters_in_background(app, state);
    return ids;
}

}  // namespace vrk::letters
