#include "app/commands/person_card_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/persons/card_editing.hpp"
#include "core/persons/person_card.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

// Both run as jobs on the blocking pool (the table sees to it).

Result<persons::PersonCard> person_card(shell::AppState& state, std::optional<std::string> email,
                                        std::optional<std::int64_t> id, std::optional<std::vector<std::string>> accounts) {
    return persons::person_card(state.store(),
                                {id, std::move(email), std::move(accounts).value_or(std::vector<std::string>{})},
                                time::unix_seconds_now());
}

// Proposals and tasks name people by the card's name, so the page reads them again.
Result<std::int64_t> person_save(shell::AppHandle& app, shell::AppState& state, persons::Person person) {
    VRK_TRY_ASSIGN(const std::int64_t id, persons::save_person(state.store(), person, time::unix_seconds_now()));
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    return id;
}

}  // namespace

void register_person_card_commands(CommandTable& table) {
    table.async<"person_card", "email", "id", "accounts">(person_card);
    table.async<"person_save", "person">(person_save);
}

}  // namespace vrk::commands
