#include "app/models/letter_question.hpp"

#include "app/models/mailbox_model.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/mail/letters/message_detail_read.hpp"

namespace vrk::models {
namespace {

constexpr const char* kSystem =
    "Ты — ассистент в почтовом клиенте. Отвечай по-русски, коротко и по делу, только на основе письма. "
    "Ссылайся на факты из письма.";

}  // namespace

gateway::ChatRequest letter_question_request(const mail::MessageDetail& letter, const std::string& question) {
    const auto& s = letter.summary;
    // The body goes whole and the question untrimmed: what the model can
    // take is the gateway's business.
    std::string user = "Письмо от " + s.from_name + " <" + s.from_addr + ">, тема «" + s.subject + "».\n\n" +
                       letter.body_text + "\n\nВопрос: " + question;
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::System, kSystem}, {gateway::MsgRole::User, std::move(user)}};
    request.task = "assistant";
    request.max_tokens = 700;
    request.temperature = 0.2f;
    return request;
}

boost::asio::awaitable<Result<gateway::AskResult>> ask_about_letter(shell::Runtime& runtime, shell::AppState& state,
                                                                    std::int64_t message_id, std::string question) {
    auto store = state.store_handle();
    // Named before they are awaited: g++ 12 destroys a temporary that lives
    // across a co_await twice.
    auto read = [&store, message_id] { return mail::message_detail(*store, message_id); };
    auto letter = co_await shell::run_blocking(runtime, read);
    if (!letter) co_return letter.error();
    auto model = co_await require_mailbox_model(runtime, state, letter->summary.account_id);
    if (!model) co_return model.error();
    auto request = letter_question_request(*letter, question);
    co_return co_await (*model)->complete(std::move(request));
}

}  // namespace vrk::models
