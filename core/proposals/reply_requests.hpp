// The check, without a model, of a thread's latest letters for a request made
// to the user personally that still waits for his answer: each letter it looks
// at gets a note saying what was decided, and a request gets a reply proposal
// ("Ответить …"). Pure: storing the proposals and wording their outcome after
// the store has spoken is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/mail/letters/message_detail.hpp"
#include "core/persons/user_identity.hpp"
#include "core/proposals/save_proposal.hpp"

namespace vrk::proposals {

// One letter the walk looked at: either a finished note, or a reply proposal
// whose note waits for the store's outcome.
struct ReplyStep {
    std::string note;                  // empty while `proposal` waits for its outcome
    std::optional<LetterFind> proposal;  // kind "request", no time of day
    std::string label;                 // "письмо от Иван" or "письмо [42]"
    std::string request;               // the request sentence as found

    bool operator==(const ReplyStep&) const = default;
};

// The thread oldest first; the walk goes from the newest letter back to the
// user's own last letter, at most four letters from others. `now` is Unix
// seconds: a due day whose evening lies over three days back is not used.
std::vector<ReplyStep> reply_request_walk(std::span<const mail::MessageDetail> thread,
                                          const persons::UserIdentity& identity, std::int64_t now);

// The note of a proposal step once the store has decided.
std::string reply_outcome_note(const ReplyStep& step, const ProposalSaveOutcome& outcome);

}  // namespace vrk::proposals
