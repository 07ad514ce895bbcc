/*
 * Two coroutine commands that build a model prompt from stored letters and stream the answer to
 * the page. Both load the letters, gather the participants' context and attachment text, build the
 * request, pick the mailbox's model and stream through a forwarder that tags each piece with the
 * page's request id. An error before the stream starts goes straight back to the caller. An error
 * of the stream itself passes through the model alert under the model's label, and a finished
 * answer clears that alert.
 */
#include "app/commands/writer_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/letters/letter_attachments.hpp"
#include "app/models/mailbox_model.hpp"
#include "app/models/model_alerts.hpp"
#include "app/shell/app_state.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/writer/attachment_blocks.hpp"
#include "core/writer/question_request.hpp"
#include "core/writer/writer_request.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

// Each piece goes to the page as it comes; a piece the page misses is only a
// preview, since the answer carries the whole text.
gateway::OnPiece ask_event_forwarder(events::EventSink& events, std::string request_id) {
    // The id is copied into the callback, but the sink is held by reference and must outlive it.
    // The emit result is dropped, so a failed event does not stop the stream. Any kind other than
    // Reasoning goes out as Text.
    return [&events, request_id = std::move(request_id)](gateway::StreamPiece piece) {
        (void)events::emit_ask_event(events, {.request_id = request_id,
                                              .kind = piece.kind == gateway::StreamPiece::Kind::Reasoning
                                                          ? events::AskEvent::Kind::Thinking
                                                          : events::AskEvent::Kind::Text,
                                              .text = std::move(piece.text)});
    };
}

// What the page shows of the files a question read and of those it could not.
json::Value ask_files_payload(const std::string& request_id, const std::vector<writer::QuestionFile>& read,
                              const std::vector<std::string>& unread) {
    // Made an array up front, so that with no file read the page still gets an empty list.
    json::Value files = json::Value::array();
    for (const auto& file : read) files.push_back({{"name", file.name}, {"chars", file.chars}, {"cut", file.cut}});
    return {{"requestId", request_id}, {"read", std::move(files)}, {"unread", unread}};
}

// Strings and lists come by value so that the coroutine frame owns them across its suspensions;
// app and state are references and must outlive the call.
awaitable<Result<gateway::AskResult>> writer_stream(shell::AppHandle& app, shell::AppState& state,
                                                     std::string request_id, std::vector<std::int64_t> message_ids,
                                                     writer::WriterTask task, std::string instruction,
                                                     std::string selection, std::string draft,
                                                     std::optional<std::string> from_account_id,
                                                     std::optional<std::string> recipients,
                                                     std::optional<bool> has_signature, std::optional<std::int64_t> reply_to,
                                                     std::optional<std::string> stance) {
    // The strings are moved into the ask, so from here on they are read from it and not from the
    // parameters. An absent signature flag counts as no signature.
    const writer::WriterAsk ask{.task = task,
                                .instruction = std::move(instruction),
                                .selection = std::move(selection),
                                .draft = std::move(draft),
                                .from_account_id = std::move(from_account_id),
                                .recipients = std::move(recipients),
                                .has_signature = has_signature.value_or(false),
                                .reply_to = reply_to,
                                .stance = std::move(stance)};
    // Named first: GCC 12 may destroy a temporary argument of a coroutine twice.
    auto store = state.store_handle();
    // One job brings the letters, the stored identity and the accounts together; when it fails,
    // nothing has been sent to the page yet.
    auto loaded = co_await store_jobs::writer_context_job(app.runtime(), std::move(store), std::move(message_ids));
    if (!loaded) co_return std::move(loaded).error();
    auto& material = *loaded;
    // The identity is moved out of the loaded material, so later steps must use this local. The
    // letters and accounts stay in place, and the letters are read again below.
    const auto identity = writer::sending_identity(std::move(material.identity), ask, material.letters, material.accounts);
    auto participants_store = state.store_handle();
    const std::string participants =
        co_await store_jobs::participants_context_for_prompt(app.runtime(), std::move(participants_store), material.letters);
    // Stays empty for a task that does not read attachments, which spares loading them; the
    // request is built the same way in both cases.
    std::vector<documents::AttachmentText> attachments;
    if (writer::reads_attachments(task))
        attachments = co_await letters::load_letter_attachments(app, state, material.letters);
    const auto request = writer::writer_request(ask, material.letters, identity, participants, attachments);

    // The ask takes part in the choice of mailbox as well as the letters, whereas ask_stream goes
    // by its first letter alone.
    const auto mailbox = writer::model_mailbox(ask, material.letters);
    auto model = co_await models::require_mailbox_model(app.runtime(), state, mailbox);
    if (!model) co_return std::move(model).error();
    // Taken before the stream so that a failure can be reported under the model's name.
    const std::string label = (*model)->label();
    // A named local, so it lives in the coroutine frame until the stream has ended.
    auto on_piece = ask_event_forwarder(app.events(), request_id);
    auto answer = co_await (*model)->stream(request, on_piece);
    // The error goes through the alert and what that returns is the command's result, so the page
    // gets both the alert and the failed answer.
    if (!answer) co_return models::report_model_alert(app.events(), label, std::move(answer).error());
    models::clear_model_alert(app.events());
    co_return answer;
}

// A question about one letter, or about several at once, as one turn of the
// conversation the page keeps; the answer streams as "ask-event" pieces.
awaitable<Result<gateway::AskResult>> ask_stream(shell::AppHandle& app, shell::AppState& state, std::string request_id,
                                                 std::int64_t message_id, std::string question,
                                                 std::optional<std::vector<std::int64_t>> message_ids,
                                                 std::optional<std::vector<writer::QuestionTurn>> history) {
    // A list of one is the letter itself.
    std::vector<std::int64_t> ids = message_ids && message_ids->size() >= 2 ? std::move(*message_ids)
                                                                            : std::vector<std::int64_t>{message_id};
    // With message_id 7, a list of 7 and 9 asks about both letters, while an absent list, an empty
    // one or a list holding only 9 asks about letter 7.
    auto store = state.store_handle();
    auto loaded = co_await store_jobs::letters_with_identity_job(app.runtime(), std::move(store), std::move(ids));
    if (!loaded) co_return std::move(loaded).error();
    // No history means the first turn of a conversation, passed on as an empty list.
    const auto turns = history.value_or(std::vector<writer::QuestionTurn>{});
    // The dossiers speak of a thread's participants; one letter goes alone.
    std::string participants;
    // What counts is the number of letters loaded, not the number of ids asked for.
    if (loaded->letters.size() >= 2) {
        auto participants_store = state.store_handle();
        participants = co_await store_jobs::participants_context_for_prompt(
            app.runtime(), std::move(participants_store), loaded->letters);
    }
    // Attachments are loaded for every question, where writer_stream does so only for some tasks.
    auto files = co_await letters::letter_attachments_for_model(app, state, loaded->letters);
    std::string attachments_prefix;
    // Letters without files cause no event and leave the prefix empty. Otherwise the event goes
    // out before the model is called, so the page can show the files ahead of the first piece. It
    // reports the read list that came back with the prompt section, not the one that went into it.
    if (!files.read.empty() || !files.unread.empty()) {
        auto section = writer::question_attachments(files.read, files.unread);
        (void)events::emit_json_event(app.events(), events::names::kAskFiles,
                                      ask_files_payload(request_id, section.read, files.unread));
        attachments_prefix = std::move(section.prefix);
    }
    // Building a question can fail, unlike building a writer request, and that is checked before a
    // model is looked up. The files event may already have been sent by then.
    auto request =
        writer::question_request(loaded->letters, loaded->identity, question, turns, participants, attachments_prefix);
    if (!request) co_return std::move(request).error();

    // The first letter's account picks the model, even when the letters belong to several
    // mailboxes; front() needs at least one letter here.
    const std::optional<std::string> mailbox = loaded->letters.front().summary.account_id;
    auto model = co_await models::require_mailbox_model(app.runtime(), state, mailbox);
    if (!model) co_return std::move(model).error();
    const std::string label = (*model)->label();
    auto on_piece = ask_event_forwarder(app.events(), request_id);
    auto answer = co_await (*model)->stream(*request, on_piece);
    if (!answer) co_return models::report_model_alert(app.events(), label, std::move(answer).error());
    models::clear_model_alert(app.events());
    co_return answer;
}

}  // namespace

// The keys stand in the order of each handler's parameters after app and state, so a parameter
// that is added or moved needs the same change in its key list.
void register_writer_commands(CommandTable& table) {
    table.async<"writer_stream", "requestId", "messageIds", "task", "instruction", "selection", "draft", "fromAccountId",
                "recipients", "hasSignature", "replyTo", "stance">(writer_stream);
    table.async<"ask_stream", "requestId", "messageId", "question", "messageIds", "history">(ask_stream);
}

}  // namespace vrk::commands
