/*
 * Picks the letter count and UIDVALIDITY out of SELECT's untagged responses; a field without a
 * usable number keeps its default 0.
 */
#include "core/mail/imap/select_response.hpp"

namespace vrk::mail::imap {

FolderStatus folder_status(const std::vector<Response>& untagged) {
    FolderStatus status;
    for (const auto& response : untagged) {
        if (response.condition == Condition::Ok && response.code == "UIDVALIDITY" && !response.code_values.empty()) {
            if (const auto value = response.code_values.front().number()) status.uid_validity = *value;
            continue;
        }
        // In "* 23 EXISTS" the number comes first: data[0] is 23, data[1] the atom.
        if (response.condition == Condition::None && response.data.size() == 2 && response.data[1].is_atom("EXISTS"))
            if (const auto count = response.data[0].number()) status.exists = *count;
    }
    return status;
}

}  // namespace vrk::mail::imap
