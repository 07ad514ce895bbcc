/*
 * Puts the letters, the earlier turns and the new question into one chat request. The letter text
 * is written once, into the first user message beside the oldest kept question, and the later
 * turns follow as alternating assistant and user messages. A thread of several letters is worded
 * by thread_prompt_text, and prompt_block supplies the identity part of the system message.
 * Nothing is stored between calls, so the caller passes the whole history each time.
 */
#include "core/writer/question_request.hpp"

#include <optional>

#include "core/writer/thread_text.hpp"

namespace vrk::writer {
namespace {

constexpr const char* kSystem =
    "Ты — ассистент этого пользователя в почтовом клиенте. Отвечай по-русски, коротко и по делу, только на основе "
    "переписки. «Я», «мне», «мои задачи» в вопросе — это пользователь. Ссылайся на факты из писем. Это разговор: "
    "учитывай свои предыдущие ответы — «первый вариант», «перепиши короче», «а что с датой» относятся к ним. Если "
    "просят ответ или письмо — пиши готовый текст письма; несколько вариантов нумеруй «Вариант 1», «Вариант 2». "
    "Вопрос о вложении (договор, счёт, таблица, презентация) — отвечай по его тексту и называй файл; если вложение "
    "без текста (скан) — так и скажи, не выдумывай содержимое. Используй простое форматирование: абзацы и списки "
    "через дефис.";

}  // namespace

Result<gateway::ChatRequest> question_request(std::span<const mail::MessageDetail> letters,
                                              const UserIdentity& identity, const std::string& question,
                                              std::span<const QuestionTurn> history,
                                              std::string_view participants_context,
                                              std::string_view attachments_prefix) {
    if (letters.empty()) return CoreError::not_found("письмо");
    // With 11 past turns and a limit of 8, turns 4 to 11 stay, and the question of turn 4 becomes
    // the one placed beside the letters.
    const auto kept = history.size() > kQuestionHistoryTurns ? history.last(kQuestionHistoryTurns) : history;
    // Without history the new question itself stands beside the letters, and the block for kept
    // turns below is skipped, so it is sent once.
    const std::string& first_question = kept.empty() ? question : kept.front().first;

    std::string prompt(attachments_prefix);
    if (letters.size() == 1) {
        const auto& s = letters.front().summary;
        prompt += "Письмо от " + s.from_name + " <" + s.from_addr + ">, тема «" + s.subject + "».\n\n" +
                 letters.front().body_text + "\n\nВопрос: " + first_question;
    } else {
        // The participants' context is used in this branch only. Passing std::nullopt means that
        // no letter gets the mark of the one being answered.
        prompt += std::string(participants_context) + "Переписка (" + std::to_string(letters.size()) +
                 " писем, по порядку):\n\n" + thread_prompt_text(letters, identity, std::nullopt) +
                 "\nВопрос: " + first_question;
    }

    gateway::ChatRequest request;
    request.messages.push_back({gateway::MsgRole::System, prompt_block(identity) + "\n" + kSystem});
    request.messages.push_back({gateway::MsgRole::User, std::move(prompt)});
    if (!kept.empty()) {
        request.messages.push_back({gateway::MsgRole::Assistant, kept.front().second});
        // The first kept question is already in the opening user message, so the loop starts at
        // the second turn. Two kept turns give system, user, assistant, user, assistant, user.
        for (const auto& [asked, answered] : kept.subspan(1)) {
            request.messages.push_back({gateway::MsgRole::User, asked});
            request.messages.push_back({gateway::MsgRole::Assistant, answered});
        }
        request.messages.push_back({gateway::MsgRole::User, question});
    }
    request.task = "assistant";
    request.max_tokens = 1200;
    request.temperature = 0.2f;
    return request;
}

}  // namespace vrk::writer
