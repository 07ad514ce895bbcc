// Two versions of a document compared: the documents core finds the changed
// paragraphs and writes the redline, and the mailbox's model, when there is
// one, rates each change for the user and sums them up with the conversation
// the document came in as background. Without a model, or when it fails or
// answers unreadably, the comparison still comes back, unrated.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/doc_source.hpp"
#include "app/documents/document_file.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/json/record_reader.hpp"

namespace vrk::doc_assistant {

struct DocChange {
    std::string kind;     // "added", "removed" or "changed"
    std::uint64_t p = 0;  // the old version's paragraph; for "added" the one it follows
    std::string old_text;
    std::string new_text;
    std::string level;  // the model's rating; empty until rated
    std::string note;   // the model's explanation; empty until rated
};

// {"kind", "p", "old", "new", "level", "note"}.
void write_json(json::Writer& w, const DocChange& value);

// One rating as the model writes it: an object, or [i, level, note].
struct DocAssessItem {
    static constexpr std::string_view kDecodingName = "DocAssessItem";
    std::uint64_t i = 0;  // the change's 0-based position
    std::string level;
    std::string note;

    void read(json::RecordReader& r) {
        r.required("i", i).defaulted("level", level).defaulted("note", note);
    }
};

struct DocAssess {
    static constexpr std::string_view kDecodingName = "DocAssess";
    std::string summary;
    std::vector<DocAssessItem> items;

    void read(json::RecordReader& r) { r.defaulted("summary", summary).defaulted("items", items); }
};

struct DocComparison {
    std::string old_name;
    std::string new_name;
    std::string summary;
    std::vector<DocChange> changes;
    DocumentFile redline;  // the old version with the changes tracked
};

// {"oldName", "newName", "summary", "changes", "redline"}.
void write_json(json::Writer& w, const DocComparison& comparison);

// The lines that show the model the first 60 changes, numbered from 0.
std::string change_lines(const std::vector<DocChange>& changes);

// Sets the ratings the answer gives to changes that exist (a later one for
// the same change wins) and a summary that is not blank.
void apply_assessment(DocComparison& comparison, const DocAssess& assess);

// Fails only when a document cannot be opened or compared.
boost::asio::awaitable<Result<DocComparison>> compare_document_versions(const shell::AppHandle& app,
                                                                        shell::AppState& state,
                                                                        DocSrc old_src,
                                                                        DocSrc new_src);

}  // namespace vrk::doc_assistant
