/*
 * Connects the document command names to coroutines that forward their arguments to doc_assistant
 * operations and return the results unchanged. The table decodes the arguments, starts the
 * coroutine on the runtime and answers the call with what it returns. The app handle and the state
 * take no key; the declared keys fill the remaining parameters in order. Nothing is kept here
 * between calls.
 */
#include "app/commands/document_commands.hpp"

#include "app/documents/document_duties.hpp"
#include "app/documents/document_output.hpp"
#include "app/documents/edit_application.hpp"
#include "app/documents/edit_planning.hpp"
#include "app/documents/version_comparison.hpp"

namespace vrk::commands {
namespace {

namespace asio = boost::asio;
using doc_assistant::DocSrc;

// The handle and both sources are held by value, so they live in the coroutine's frame while it is
// suspended. The state is a reference and must outlive the call.
asio::awaitable<Result<doc_assistant::DocComparison>> doc_compare(shell::AppHandle app,
                                                                  shell::AppState& state,
                                                                  DocSrc old_src, DocSrc new_src) {
    co_return co_await doc_assistant::compare_document_versions(app, state, std::move(old_src),
                                                                std::move(new_src));
}

asio::awaitable<Result<doc_assistant::PlannedEdits>> doc_edit_plan(shell::AppHandle app,
                                                                   shell::AppState& state,
                                                                   DocSrc src,
                                                                   std::string instruction) {
    co_return co_await doc_assistant::plan_document_edits(app, state, std::move(src),
                                                          std::move(instruction));
}

// The plan arrives as an argument and is not remembered from doc_edit_plan, so the page has to
// send it back together with the source.
asio::awaitable<Result<doc_assistant::AppliedPlan>> doc_edit_apply(shell::AppHandle app,
                                                                   shell::AppState& state,
                                                                   DocSrc src,
                                                                   documents::EditPlan plan) {
    co_return co_await doc_assistant::apply_edit_plan(app, state, std::move(src), std::move(plan));
}

asio::awaitable<Result<doc_assistant::DocDuties>> doc_obligations(shell::AppHandle app,
                                                                  shell::AppState& state,
                                                                  DocSrc src) {
    co_return co_await doc_assistant::document_duties(app, state, std::move(src));
}

// Takes no state, only the app handle, and leaves the meaning of save to output_document.
asio::awaitable<Result<std::string>> doc_output(shell::AppHandle app, std::string name,
                                                std::string data, bool save) {
    co_return co_await doc_assistant::output_document(app, std::move(name), std::move(data), save);
}

}  // namespace

void register_document_commands(CommandTable& table) {
    // Keys bind by position, not by parameter name. Both parameters are DocSrc and the build
    // compares only the number of keys, so swapping "old" and "new" would compile and reverse the
    // comparison.
    table.async<"doc_compare", "old", "new">(doc_compare);
    table.async<"doc_edit_plan", "src", "instruction">(doc_edit_plan);
    table.async<"doc_edit_apply", "src", "plan">(doc_edit_apply);
    table.async<"doc_obligations", "src">(doc_obligations);
    table.async<"doc_output", "name", "data", "save">(doc_output);
}

}  // namespace vrk::commands
