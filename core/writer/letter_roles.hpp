// What the plan checks need to know of each letter of a thread: who wrote it
// relative to the user, whom it addresses, whether a robot sent it, its own
// words and its date. Only derived from the letters and the user's identity;
// the checks themselves are plan_annotation's.
#pragma once

#include <span>
#include <vector>

#include "core/mail/letters/message_detail.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/plan_annotation.hpp"

namespace vrk::writer {

// One entry per letter, in order. Never fails.
std::vector<LetterContext> plan_letter_roles(std::span<const mail::MessageDetail> letters, const UserIdentity& identity);

}  // namespace vrk::writer
