// Opening stored letters: one letter with everything the reading pane shows, and
// the letters of one conversation oldest first. The letter lists are letter_list.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// Takes the store lock for each of its three reads and releases it in between, so
// it must be called without the lock. No letter with this id is NotFound
// ("письмо <id>"); an attachment list that does not read is an empty list; an
// alert whose payload does not read fails the whole letter.
Result<MessageDetail> message_detail(store::Store& store, std::int64_t id);

// The Message-IDs of a References header: the pieces between runs of white space.
std::vector<std::string> split_references(std::string_view refs);

}  // namespace vrk::mail
