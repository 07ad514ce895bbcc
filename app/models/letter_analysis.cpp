/*
 * Reads a letter's thread with a model, turns what the model finds into stored proposals and
 * reports what became of each find. Context, dates and attachments are gathered into one plan
 * prompt; the answer is parsed into lines, and each line is either dropped with a reason or saved.
 * A second pass, which does not use the model's answer, looks for reply requests in the same
 * thread and saves those too. The letter is marked as analysed last, so a run that stops on an
 * error leaves no mark of its own.
 */
#include "app/models/letter_analysis.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/letters/letter_attachments.hpp"
#include "app/models/compare_models.hpp"
#include "app/models/mailbox_model.hpp"
#include "app/models/model_alerts.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "app/store_jobs/single_store_jobs.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/proposals/reply_requests.hpp"
#include "core/proposals/save_outcome_label.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"
#include "core/writer/attachment_blocks.hpp"
#include "core/writer/letter_roles.hpp"
#include "core/writer/plan_annotation.hpp"
#include "core/writer/plan_items.hpp"
#include "core/writer/quoted_tail.hpp"
#include "core/writer/thread_text.hpp"
#include "core/writer/writer_prompt.hpp"

namespace vrk::models {
namespace {

namespace asio = boost::asio;
using proposals::AnalyzeItem;
using proposals::AnalyzeReport;

// The mailbox of the latest letter names the user: its address, and its sender
// name when one is set.
void use_mailbox_identity(const std::vector<mail::AccountSummary>& accounts, const std::string& account_id,
                          persons::UserIdentity& identity) {
    // An id that matches no account leaves the identity as the context job loaded it.
    for (const auto& account : accounts) {
        if (account.id != account_id) continue;
        identity.primary = account.email;
        if (!account.sender_name.empty()) identity.name = account.sender_name;
        return;
    }
}

// The model writes people as it found them, often as bare addresses: an
// address becomes the contact's stored name, or else its part before "@".
asio::awaitable<std::string> readable_who(shell::Runtime& runtime, store_jobs::StoreHandle store, std::string who) {
    // Text without any "@" is returned exactly as written, commas and spacing included.
    if (who.find('@') == std::string::npos) co_return who;
    std::string joined;
    std::string_view rest = who;
    while (true) {
        // find returns npos when no comma is left; the minimum turns that into the end of the
        // text, so the last piece is cut like the others.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        std::string piece(text::trim(rest.substr(0, comma)));
        if (piece.find('@') != std::string::npos) {
            std::string_view bare = piece;
            while (!bare.empty() && (bare.front() == '<' || bare.front() == '>')) bare.remove_prefix(1);
            while (!bare.empty() && (bare.back() == '<' || bare.back() == '>')) bare.remove_suffix(1);
            // A lower-case copy of its own, needed because `bare` looks into `piece`, which is
            // overwritten just below.
            std::string address = text::to_lower(bare);
            auto name = co_await store_jobs::contact_name_job(runtime, store, address);
            if (name && !name->empty()) piece = std::move(*name);
            else piece = address.substr(0, address.find('@'));
        }
        // Empty pieces are dropped, so doubled or trailing commas leave no gaps in the result.
        if (!piece.empty()) joined += (joined.empty() ? "" : ", ") + piece;
        // When a comma was found, comma + 1 is at most the length of `rest`, so the cut below
        // stays in range; after a trailing comma one more turn handles the empty remainder and
        // ends the loop.
        if (comma == rest.size()) break;
        rest.remove_prefix(comma + 1);
    }
    co_return joined;
}

}  // namespace

// Proposals are saved one at a time. An error in the middle returns at once, without a report,
// although earlier proposals have already gone to the store.
asio::awaitable<Result<AnalyzeReport>> analyze_letter(shell::AppHandle app, shell::AppState& state,
                                                      std::int64_t message_id) {
    auto& runtime = app.runtime();
    auto store = state.store_handle();
    // Only the mailbox is wanted here: a letter that does not read still gets
    // the model without a mailbox, and the thread job below says it is missing.
    std::optional<std::string> mailbox;
    if (auto letter = mail::message_detail(state.store(), message_id)) mailbox = letter->summary.account_id;
    auto model = co_await require_mailbox_model(runtime, state, mailbox);
    // Checked before the thread and its files are read, so a missing model costs no further work.
    if (!model) co_return std::move(model).error();

    // Jobs are named before they are awaited: g++ 12 destroys a temporary that
    // lives across a co_await twice.
    auto context = co_await store_jobs::analysis_context_job(runtime, store, message_id);
    if (!context) co_return std::move(context).error();
    auto& [thread, accounts, identity] = *context;
    // Relies on the context job returning at least one letter. It is a reference into `thread`,
    // which therefore must not be changed or moved for the rest of the function.
    const mail::MessageDetail& latest = thread.back();
    // Proposals from both passes are filed under this mailbox, that of the latest letter, even
    // when the analysis was asked for an earlier one.
    const std::string account_id = latest.summary.account_id;
    use_mailbox_identity(accounts, account_id, identity);

    AnalyzeReport report;
    report.letters = thread.size();
    report.last_from = latest.summary.from_name + " <" + latest.summary.from_addr + ">";
    // The quoted tail is cut off first, so dates in the text being replied to are not reported as
    // signals of the latest letter.
    report.signals =
        proposals::date_reference_notes(writer::strip_quoted_tail(latest.body_text), latest.summary.date);
    auto analysed = co_await store_jobs::was_analyzed_job(runtime, store, latest.summary.id);
    // A failed lookup counts as not analysed and does not stop the run.
    report.was_analyzed = analysed && *analysed;

    // Read once and used for the prompt's date, the annotation and every save, so they agree even
    // if the model's answer arrives after midnight.
    const std::int64_t now = time::unix_seconds_now();
    const std::string today = comparison_today(now);
    const auto files = co_await letters::load_letter_attachments(app, state, thread);
    // Attachment texts come first and the thread follows, all in the one string that the prompt
    // takes as its thread.
    std::string material;
    for (const auto& file : files) material += writer::attachment_block(file);
    material += writer::thread_prompt_text(thread, identity, std::nullopt);
    auto request = writer::writer_prompt(writer::WriterTask::Plan,
                                         {.thread = material, .identity = identity, .instruction = today});

    const std::string label = (*model)->label();
    auto answer = co_await (*model)->complete(std::move(request));
    // The failure is announced under the model's label and then returned to the caller; nothing
    // has been saved yet.
    if (!answer) co_return report_model_alert(app.events(), label, std::move(answer).error());
    // An answer shows that the model works again, so an alert from an earlier failure is
    // withdrawn.
    clear_model_alert(app.events());
    report.model = answer->model;
    // The model's text is kept unchanged in the report, and the same text is what the parser reads
    // below.
    report.raw = answer->text;

    const auto facts = writer::plan_letter_roles(thread, identity);
    auto lines = writer::annotate_plan_items(writer::collect_plan_items(report.raw), facts, identity, now);
    for (auto& line : lines) {
        // The title and the quote are copied because the find below needs them again; the notes
        // are used only here and can be moved.
        AnalyzeItem item{.kind = line.kind,
                         .title = line.title,
                         .quote = line.quote,
                         .dated = line.own_due,
                         .notes = std::move(line.notes)};
        // A dropped line still appears in the report with its reason, but never reaches the store.
        if (line.skip_reason) {
            item.outcome = "отброшено: " + *line.skip_reason;
            report.items.push_back(std::move(item));
            continue;
        }
        std::string who = co_await readable_who(runtime, store, line.with);
        // Letter numbers in the model's lines count from 1: in a thread of three, number 2 means
        // thread[1]. A missing number, 0 or 4 fails this test, and the find is tied to the letter
        // the analysis was asked for.
        const bool in_thread = line.letter && *line.letter >= 1 && *line.letter <= thread.size();
        proposals::LetterFind find{.message_id = in_thread ? thread[*line.letter - 1].summary.id : message_id,
                                   .kind = line.kind,
                                   .title = line.title,
                                   .quote = line.quote,
                                   .start = line.due,
                                   .has_time = line.timed,
                                   .who = std::move(who),
                                   .dated = line.own_due};
        auto saved = co_await store_jobs::model_proposal_job(runtime, store, account_id,
                                                             std::move(find), now);
        if (!saved) co_return std::move(saved).error();
        // Only a newly saved proposal raises the count; any other outcome is visible in the item's
        // label alone.
        if (saved->kind == proposals::ProposalSaveOutcome::Kind::Saved) ++report.added;
        item.outcome = proposals::proposal_status_label(*saved);
        report.items.push_back(std::move(item));
    }

    // A step without a proposal adds just its note. One with a proposal is saved first, and its
    // note is then rewritten to tell the outcome.
    for (auto& step : proposals::reply_request_walk(thread, identity, now)) {
        if (step.proposal) {
            auto saved = co_await store_jobs::request_proposal_job(runtime, store, account_id,
                                                                   *step.proposal, now);
            if (!saved) co_return std::move(saved).error();
            if (saved->kind == proposals::ProposalSaveOutcome::Kind::Saved) ++report.added;
            step.note = proposals::reply_outcome_note(step, *saved);
        }
        // Notes are separated by line breaks, with none before the first.
        report.fallback += (report.fallback.empty() ? "" : "\n") + step.note;
    }

    // Reached only when every save above succeeded. The mark goes to the letter the caller named,
    // and a failure to write it fails the whole call.
    auto marked = co_await store_jobs::mark_analyzed_job(runtime, store, message_id, now);
    if (!marked) co_return std::move(marked).error();
    co_return report;
}

}  // namespace vrk::models
