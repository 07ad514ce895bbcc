/*
 * Reopens the document an edit plan was made for and lets the editor write the plan into a copy of
 * its bytes. The document is fetched first, as its failure ends the command, while a failed
 * identity read does not; the editing then runs off the coroutine as a blocking job.
 */
#include "app/documents/edit_application.hpp"

#include "app/documents/message_document.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/documents/docx_edits.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"
#include "core/time/utc_timestamp.hpp"

namespace vrk::doc_assistant {

void write_json(json::Writer& w, const AppliedPlan& applied) {
    w.begin_object()
        .field("file", applied.file)
        .field("done", applied.done)
        .field("skipped", applied.skipped)
        .end_object();
}

boost::asio::awaitable<Result<AppliedPlan>> apply_edit_plan(const shell::AppHandle& app,
                                                            shell::AppState& state, DocSrc src,
                                                            documents::EditPlan plan) {
    auto& runtime = app.runtime();
    auto document = co_await open_message_document(app, state, src);
    if (!document) co_return std::move(document).error();

    // No identity only costs the changes the user's name.
    auto store = state.store_handle();
    auto identity = co_await store_jobs::user_identity_job(runtime, store);
    // A failed read and a name of spaces both end as an empty string, so one test below covers
    // both.
    std::string author = identity ? std::string(text::trim(identity->name)) : std::string();
    if (author.empty()) author = kDefaultAuthor;

    // The date is taken when the job starts, as every change and comment carries it.
    auto edit = [&document, &plan, &author] {
        return documents::apply_docx_edits(document->bytes, plan, author, time::utc_timestamp());
    };
    // `edit` refers to this coroutine's locals, which stay alive because the job is awaited here.
    auto edited = co_await shell::run_blocking(runtime, edit);
    if (!edited) co_return std::move(edited).error();
    // Edits that did not fit are part of a successful answer.
    co_return AppliedPlan{document_file(name_with_note(document->name, "правки"), edited->docx),
                          edited->done, std::move(edited->skipped)};
}

}  // namespace vrk::doc_assistant
