#include "app/commands/contact_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/persons/colleague_candidates.hpp"

namespace vrk::commands {
namespace {

// As many as the address field's suggestion list shows.
constexpr std::uint64_t kDefaultSuggestions = 8;

// The bodies are plain functions: the table runs each as a job on the blocking pool.

Result<std::vector<persons::ContactCandidate>> search_contacts(shell::AppState& state, std::string query,
                                                               std::optional<std::uint64_t> limit,
                                                               std::optional<std::vector<std::string>> accounts,
                                                               std::optional<bool> only) {
    return persons::colleague_candidates(state.store(), query, limit.value_or(kDefaultSuggestions),
                                         accounts.value_or(std::vector<std::string>{}), only.value_or(false));
}

Result<std::uint64_t> rebuild_contacts(shell::AppState& state) { return mail::rebuild_contacts(state.store()); }

}  // namespace

void register_contact_commands(CommandTable& table) {
    table.async<"search_contacts", "query", "limit", "accounts", "only">(search_contacts);
    table.async<"rebuild_contacts">(rebuild_contacts);
}

}  // namespace vrk::commands
