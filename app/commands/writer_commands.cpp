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
#include "core/writer/writer_request.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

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
    auto participants_store = state.store_handle();
    const std::string participants =
        co_await store_jobs::participants_context_for_prompt(app.runtime(), std::move(participants_store), material.letters);
    // The attached files' texts cannot be read yet: the request goes without them.
    const auto request = writer::writer_request(ask, material.letters, identity, participants, {});

    const auto mailbox = writer::model_mailbox(ask, material.letters);
    auto model = co_await models::require_mailbox_model(app.runtime(), state, mailbox);
    if (!model) co_return std::move(model).error();
    const std::string label = (*model)->label();
    // Each piece goes to the page as it comes; a piece the page misses is only
    // a preview, since the answer carries the whole text.
    auto on_piece = [&events = app.events(), request_id](gateway::StreamPiece piece) {
        (void)events::emit_ask_event(events, {.request_id = request_id,
                                              .kind = piece.kind == gateway::StreamPiece::Kind::Reasoning
                                                          ? events::AskEvent::Kind::Thinking
                                                          : events::AskEvent::Kind::Text,
                                              .text = std::move(piece.text)});
    };
    auto answer = co_await (*model)->stream(request, on_piece);
    if (!answer) co_return models::report_model_alert(app.events(), label, std::move(answer).error());
    models::clear_model_alert(app.events());
    co_return answer;
}

}  // namespace

void register_writer_commands(CommandTable& table) {
    table.async<"writer_stream", "requestId", "messageIds", "task", "instruction", "selection", "draft", "fromAccountId",
                "recipients", "hasSignature", "replyTo", "stance">(writer_stream);
}

}  // namespace vrk::commands
