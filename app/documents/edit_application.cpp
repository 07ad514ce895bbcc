#include "app/documents/edit_application.hpp"

#include "app/documents/message_document.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/documents/docx_edits.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"
#include "core/time/utc_time_text.hpp"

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
    std::string author = identity ? std::string(text::trim(identity->name)) : std::string();
    if (author.empty()) author = kDefaultAuthor;

    auto edited = co_await shell::run_blocking(
        runtime, [&document, &plan, &author]() -> Result<documents::DocxEditOutcome> {
            const std::string date = time::utc_timestamp(time::unix_seconds_now());
            auto outcome = documents::apply_docx_edits(document->bytes, plan, author, date);
            if (!outcome) return CoreError::other(outcome.error().detail());
            return outcome;
        });
    if (!edited) co_return std::move(edited).error();
    co_return AppliedPlan{document_file(name_with_note(document->name, "правки"), edited->docx),
                          edited->done, std::move(edited->skipped)};
}

}  // namespace vrk::doc_assistant
