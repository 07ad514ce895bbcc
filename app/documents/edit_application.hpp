// Writes an edit plan the user accepted into the document it was made for,
// every change a tracked change under the user's name and every reason a
// comment, and hands the edited copy back under a name of its own. Nothing is
// saved: what becomes of the copy is the page's choice.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/doc_source.hpp"
#include "app/documents/document_file.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/documents/edit_plan.hpp"
#include "core/error/result.hpp"

namespace vrk::doc_assistant {

// Who tracked changes name when the user has given no name.
inline constexpr const char* kDefaultAuthor = "Ворна Кордант";

struct AppliedPlan {
    DocumentFile file;                 // "<stem> (правки).<ext>"
    std::uint64_t done = 0;            // changes made
    std::vector<std::string> skipped;  // edits not made, in the editor's words
};

// {"file", "done", "skipped"}.
void write_json(json::Writer& w, const AppliedPlan& applied);

// The plan goes to the editor as it came; an empty one still gives a copy.
boost::asio::awaitable<Result<AppliedPlan>> apply_edit_plan(const shell::AppHandle& app,
                                                            shell::AppState& state, DocSrc src,
                                                            documents::EditPlan plan);

}  // namespace vrk::doc_assistant
