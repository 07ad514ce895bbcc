// Turns the user's request about a document into a plan of changes: the
// document's numbered paragraphs and the conversation it came in go to the
// mailbox's model, its answer is read into an edit plan, and every planned
// change is tried against the paragraphs so the page can show which ones
// fit. Nothing is written into the document here (edit_application.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/doc_source.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/documents/docx_paragraphs.hpp"
#include "core/documents/edit_plan.hpp"
#include "core/error/result.hpp"

namespace vrk::doc_assistant {

inline constexpr const char* kNoDocumentText =
    "в документе нет текста — возможно, это скан; правки здесь не получатся";

// What the model answers: the plan's lists beside its summary and the data it lacks.
struct EditPlanAnswer {
    static constexpr std::string_view kDecodingName = "EditPlanAnswer";
    std::string summary;
    std::vector<std::string> missing;
    documents::EditPlan plan;

    void read(json::RecordReader& r);
};

// One planned change tried against the document, for the page to show.
struct EditPlanItem {
    std::string kind;     // "edit", "insert" or "remove"
    std::uint64_t p = 0;  // the paragraph; for an insertion the one it follows
    std::string find;
    std::string replace;
    std::string why;
    std::string para;  // the text of paragraph p; empty when there is none
    bool ok = false;   // the change can be made as planned

    bool operator==(const EditPlanItem&) const = default;
};

// {"kind", "p", "find", "replace", "why", "para", "ok"}.
void write_json(json::Writer& w, const EditPlanItem& value);

// The items of the plan: edits, insertions, removals, then ordered by
// paragraph (stable, so that kind order holds within one paragraph).
std::vector<EditPlanItem> plan_items(const documents::EditPlan& plan,
                                     const std::vector<documents::DocParagraph>& paragraphs);

struct PlannedEdits {
    std::string name;
    std::string summary;
    std::vector<std::string> missing;
    documents::EditPlan plan;
    std::vector<EditPlanItem> items;
    bool cut = false;  // only the beginning of a long document went to the model
};

// {"name", "summary", "missing", "plan", "items", "cut"}.
void write_json(json::Writer& w, const PlannedEdits& planned);

// Fails with the document's own errors, kNoDocumentText, the model's
// resolution or request error, or a format error for an unreadable answer.
boost::asio::awaitable<Result<PlannedEdits>> plan_document_edits(const shell::AppHandle& app,
                                                                 shell::AppState& state, DocSrc src,
                                                                 std::string instruction);

}  // namespace vrk::doc_assistant
