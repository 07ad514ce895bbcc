// The parties' obligations in a document, with their deadlines, as the
// mailbox's model reads them, stored as proposals of the letter the document
// came with so that they show among the user's proposals. Documents that came
// without a letter are answered but not stored.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/doc_source.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/json/record_reader.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::doc_assistant {

// One obligation as the model writes it.
struct DocDuty {
    static constexpr std::string_view kDecodingName = "DocDuty";
    std::string kind;  // asked for "promise_mine", "promise_theirs" or "deadline"
    std::string title;
    std::string who;
    std::string date;  // "ГГГГ-ММ-ДД" or empty
    std::string quote;

    void read(json::RecordReader& r) {
        r.required("kind", kind)
            .required("title", title)
            .defaulted("who", who)
            .defaulted("date", date)
            .defaulted("quote", quote);
    }
    bool operator==(const DocDuty&) const = default;
};

// {"kind", "title", "who", "date", "quote"}.
void write_json(json::Writer& w, const DocDuty& value);

struct DocDutiesAnswer {
    static constexpr std::string_view kDecodingName = "DocDutiesAnswer";
    std::string our_side;
    std::vector<DocDuty> duties;

    void read(json::RecordReader& r) {
        r.defaulted("our_side", our_side).defaulted("duties", duties);
    }
};

// An obligation as it is stored: the kind one of the three, texts trimmed, the
// quote with the document's name, and the due day at 06:00 UTC when the date
// reads, else `fallback` undated.
struct DutyProposal {
    std::string kind;
    std::string title;
    std::string who;
    std::string quote;
    std::int64_t start = 0;
    bool dated = false;
    bool operator==(const DutyProposal&) const = default;
};
DutyProposal duty_proposal(const DocDuty& duty, const std::string& file_name,
                           std::int64_t fallback);

struct DocDuties {
    std::string our_side;
    std::vector<DocDuty> duties;  // at most 15, in the model's order
    std::uint64_t added = 0;      // proposals added (new, or expired ones renewed)
};

// {"ourSide", "duties", "added"}.
void write_json(json::Writer& w, const DocDuties& duties);

// Announces "proposals-updated" when something was added. A store failure
// keeps what was stored before it and fails the call.
boost::asio::awaitable<Result<DocDuties>> document_duties(const shell::AppHandle& app,
                                                          shell::AppState& state, DocSrc src);

}  // namespace vrk::doc_assistant
