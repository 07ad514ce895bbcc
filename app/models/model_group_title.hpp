// The heading over one group of mailboxes that a single model serves, where an
// answer joins the work of several models: which organisation's work mailboxes,
// which personal mailboxes on an employer's models, or the personal mailboxes
// on the user's own models. How the mailboxes are grouped is the caller's.
#pragma once

#include <string>
#include <string_view>

#include "app/shell/app_state.hpp"

namespace vrk::models {

// Opens the key of the personal mailboxes that use an employer's models; the
// lending space's name follows.
inline constexpr std::string_view kEmployerGroupPrefix = "личные:";

// `key` is the group's key (an organisation space's name, the employer prefix
// and a space's name, or empty for the own models); `account_id` the group's
// first mailbox, whose organisation session names a work group.
std::string model_group_title(std::string_view key, const shell::AppState& state, std::string_view account_id);

}  // namespace vrk::models
