// The short letter that reminds the person responsible for a task of what was
// agreed: greeting, the task and its due date, the passage it was found in,
// the user's signature, and thread headers when the task came from a letter.
// Choosing the mailbox and sending it are the reminder job's.
#pragma once

#include <optional>
#include <string>

#include "core/mail/letters/message_detail.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/persons/user_identity.hpp"
#include "core/proposals/tasks_list.hpp"

namespace vrk::letters {

struct TaskReminderLetter {
    mail::Outgoing letter;
    std::string recipient;  // the letter's "to", as the user is told it went
};

// `source` is the letter the task was found in, when it can still be read.
// The due date is the day at Moscow time.
TaskReminderLetter compose_reminder_letter(const proposals::TaskDto& task,
                                           const persons::UserIdentity& identity,
                                           const std::optional<mail::MessageDetail>& source);

}  // namespace vrk::letters
