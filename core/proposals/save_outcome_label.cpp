/*
 * Puts the outcome of a save into a short Russian phrase for a report. Three kinds have a fixed
 * text; the fourth names the proposal that was matched and runs its status through a small table
 * of words.
 */
#include "core/proposals/save_outcome_label.hpp"

#include <string_view>

namespace vrk::proposals {
namespace {

// A status outside the table comes back as it is stored, so it still shows in the report.
std::string status_words(std::string_view status) {
    if (status == "new") return "ждёт решения";
    if (status == "expired") return "срок прошёл";
    if (status == "accepted") return "принято";
    if (status == "declined") return "отклонено";
    if (status == "duplicate") return "дубль";
    return std::string(status);
}

}  // namespace

std::string proposal_status_label(const ProposalSaveOutcome& outcome) {
    using Kind = ProposalSaveOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Saved:
            return "добавлено";
        case Kind::TimeTaken:
            return "такая встреча уже в календаре";
        case Kind::Known:
            return "это письмо уже давало такое предложение";
        case Kind::Duplicate:
            break;
    }
    // Only Duplicate gets past the switch. An outcome without a match falls back to an empty
    // ProposalMatch, so reading the title stays valid.
    const ProposalMatch other = outcome.duplicate_of.value_or(ProposalMatch{});
    return "уже есть похожее предложение: «" + other.title + "» (" + status_words(other.status) + ")";
}

}  // namespace vrk::proposals
