#include "app/commands/writer_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/mailbox_model.hpp"
#include "app/models/model_alerts.hpp"
#include "app/shell/app_state.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/writer/question_request.hpp"
#include "core/writer/writer_request.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

// Each piece goes to the page as it comes; a piece the page misses is only a
// preview, since the answer carries the whole text.
gateway::OnPiece ask_event_forwarder(events::EventSink& events, std::string request_id) {
    return [&events, request_id = std::move(request_id)](gateway::StreamPiece piece) {
        (void)events::emit_ask_event(events, {.request_id = request_id,
                                              .kind = piece.kind == gateway::StreamPiece::Kind::Reasoning
                                                          ? events::AskEvent::Kind::Thinking
                                                          : events::AskEvent::Kind::Text,
                                              .text = std::move(piece.text)});
    };
}

awaitable<Result<gateway::AskResult>> writer_stream(shell::AppHandle& app, shell::AppState& state,
                                                     std::string request_id, std::vector<std::int64_t> message_ids,
                                                     writer::WriterTask task, std::string instruction,
                                                     std::string selection, std::string draft,
                                                     std::optional<std::string> from_account_id,
                                                     std::optional<std::string> recipients,
                                                     std::optional<bool> has_signature, std::optional<std::int64_t> reply_to,
                                                     std::optional<std::string> stance) {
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
    auto loaded = co_await store_jobs::writer_context_job(app.runtime(), std::move(store), std::move(message_ids));
    if (!loaded) co_return std::move(loaded).error();
    auto& material = *loaded;
    const auto identity = writer::sending_identity(std::move(material.identity), ask, material.letters, material.accounts);
    // Neither the participants' dossiers nor the attached files' texts can be
    // read yet: the request goes without them.
    const auto request = writer::writer_request(ask, material.letters, identity, {}, {});

    const auto mailbox = writer::model_mailbox(ask, material.letters);
    auto model = co_await models::require_mailbox_model(app.runtime(), state, mailbox);
    if (!model) co_return std::move(model).error();
    const std::string label = (*model)->label();
    auto on_piece = ask_event_forwarder(app.events(), request_id);
    auto answer = co_await (*model)->stream(request, on_piece);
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
    auto store = state.store_handle();
    auto loaded = co_await store_jobs::letters_with_identity_job(app.runtime(), std::move(store), std::move(ids));
    if (!loaded) co_return std::move(loaded).error();
    const auto turns = history.value_or(std::vector<writer::QuestionTurn>{});
    // Neither the participants' dossiers nor the attached files' texts can be
    // read yet: the question goes without them.
    auto request = writer::question_request(loaded->letters, loaded->identity, question, turns, {});
    if (!request) co_return std::move(request).error();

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

void register_writer_commands(CommandTable& table) {
    table.async<"writer_stream", "requestId", "messageIds", "task", "instruction", "selection", "draft", "fromAccountId",
                "recipients", "hasSignature", "replyTo", "stance">(writer_stream);
    table.async<"ask_stream", "requestId", "messageId", "question", "messageIds", "history">(ask_stream);
}

}  // namespace vrk::commands
