// A choice of mailboxes that a view or a tool is limited to: absent or empty
// means every mailbox, and account ids compare exactly. Which records carry an
// account, and what a record without one means, is each caller's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

using AccountSelection = std::optional<std::vector<std::string>>;

// Whether a record of `account_id` lies within the selection.
bool account_selected(const AccountSelection& selection, std::string_view account_id);

}  // namespace vrk::mail
