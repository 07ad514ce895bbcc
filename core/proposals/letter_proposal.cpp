/*
 * Turns a proposal made by hand into a stored one: kind and title are checked, the letter is read
 * for its account, and the outcome of save_model_proposal becomes the word returned to the page.
 */
#include "core/proposals/letter_proposal.hpp"

#include <array>

#include "core/mail/letters/message_detail_read.hpp"
#include "core/proposals/save_proposal.hpp"
#include "core/text/unicode.hpp"

namespace vrk::proposals {
namespace {

constexpr std::array<std::string_view, 5> kKinds = {"meeting", "request", "deadline", "promise_mine", "promise_theirs"};
constexpr std::int64_t kUndatedDelay = 86'400;

bool known_kind(std::string_view kind) {
    for (const auto k : kKinds)
        if (k == kind) return true;
    return false;
}

}  // namespace

Result<std::string> propose_from_letter(store::Store& store, const LetterProposal& p, std::int64_t now) {
    const std::string_view title = text::trim(p.title);
    if (!known_kind(p.kind) || title.empty()) return CoreError::other("Неверное предложение");
    VRK_TRY_ASSIGN(const auto letter, mail::message_detail(store, p.message_id));
    // Filled by position, so the order must follow LetterFind's fields. Without a start the time
    // is now plus 86,400 seconds, and the last value, false, marks it as undated.
    const LetterFind find{p.message_id, p.kind, std::string(title), p.quote, p.start.value_or(now + kUndatedDelay),
                          p.has_time,   p.who,  p.start.has_value()};
    VRK_TRY_ASSIGN(const auto outcome, save_model_proposal(store, letter.summary.account_id, find, now));
    switch (outcome.kind) {
        case ProposalSaveOutcome::Kind::Saved:
            return std::string("added");
        case ProposalSaveOutcome::Kind::TimeTaken:
            return std::string("calendar");
        // Both outcomes mean an equal proposal exists.
        case ProposalSaveOutcome::Kind::Known:
        case ProposalSaveOutcome::Kind::Duplicate:
            break;
    }
    return std::string("duplicate");
}

}  // namespace vrk::proposals
