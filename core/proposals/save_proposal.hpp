// Storing a found proposal (a meeting, deadline or promise found in a letter, a
// document, a chat or a protocol) once: unless a stored proposal repeats it, a
// timed meeting collides with an event, or its fingerprint is already known.
// Also the two savers that build the fingerprint of a model's find in a letter
// and in a letter's document. The duplicate rule itself is proposal_rows.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/proposals/proposal_rows.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// A proposal as its finder hands it over.
struct NewProposal {
    std::string account_id;
    std::optional<std::int64_t> message_id;  // empty for finds outside mail
    std::string fingerprint;                 // the finder's identity of the find; unique in the table
    // The conversation it came from: the letter's thread key, or the source, ":"
    // and the origin reference, or empty. Used only to find duplicates.
    std::string thread_key;
    std::string source;  // "model" for a language model
    std::string origin_ref;
    std::string origin_title;
    std::string origin_msg;
    std::string kind;  // "meeting", "deadline", "promise_mine" …
    std::string title;
    std::string quote;
    std::int64_t start = 0;  // Unix seconds
    bool has_time = false;   // the start carries a time of day
    std::string who;
    bool dated = false;  // the start comes from a date in the text
};

struct ProposalSaveOutcome {
    enum class Kind {
        Saved,      // inserted, or an expired or duplicate row of the fingerprint renewed
        TimeTaken,  // a timed meeting dropped: an event starts within 20 minutes of it
        Known,      // the fingerprint is stored in a status that is not renewed
        Duplicate,  // a stored proposal repeats it; see `duplicate_of`
    };
    Kind kind = Kind::Saved;
    std::optional<ProposalMatch> duplicate_of;
    bool operator==(const ProposalSaveOutcome&) const = default;
};

// Takes the store lock for each step and opens no transaction; the unique
// fingerprint keeps a concurrent save from inserting twice (that save then fails).
// `now` becomes created_at of an inserted or renewed row.
Result<ProposalSaveOutcome> save_proposal(store::Store& store, const NewProposal& proposal, std::int64_t now);

// What a model found in a stored letter.
struct LetterFind {
    std::int64_t message_id = 0;
    std::string kind;  // "meeting", "request", "deadline", "promise_mine", "promise_theirs"
    std::string title;
    std::string quote;
    std::int64_t start = 0;
    bool has_time = false;
    std::string who;
    bool dated = false;

    bool operator==(const LetterFind&) const = default;
};

// Saves a model's find in a letter under the fingerprint "<letter>:m:<kind>:<day>",
// so that the same find reported again for that letter, kind and day lands on the
// same row. The letter's thread key is read first; a letter that is not stored
// gives an empty key, never an error.
Result<ProposalSaveOutcome> save_model_proposal(store::Store& store, const std::string& account_id,
                                                const LetterFind& find, std::int64_t now);

// Saves an obligation a model found in a document attached to a letter, under
// the fingerprint "<letter>:doc:<kind>:<day>:<first 48 letters and digits of the
// title, lower-cased>"; the find never carries a time of day.
Result<ProposalSaveOutcome> save_letter_doc_proposal(store::Store& store, const std::string& account_id,
                                                     std::int64_t message_id, const std::string& kind,
                                                     const std::string& title, const std::string& quote,
                                                     std::int64_t start, bool dated, const std::string& who,
                                                     std::int64_t now);

}  // namespace vrk::proposals
