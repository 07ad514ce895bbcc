// The model request behind a question about letters: one turn of a
// conversation the page keeps, so earlier questions and answers come along and
// the model knows that «короче» or «первый вариант» speak of its own answers.
// Loading the letters, choosing the model and streaming are the command's.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/mail/letters/message_detail.hpp"
#include "core/writer/identity.hpp"

namespace vrk::writer {

// Only the newest turns go along: a long conversation would crowd the letters
// out of the model's window.
inline constexpr std::size_t kQuestionHistoryTurns = 8;

using QuestionTurn = std::pair<std::string, std::string>;  // question, answer

// System message with the user's identity, then the conversation: the letters
// with the first question of the kept turns, each kept answer and later
// question, and the new question last. One letter goes whole; several go as
// the thread text with the participants' context in front; the attached
// files' section (attachment_blocks), when given, opens the first message. No
// letter is the not-found error for "письмо".
Result<gateway::ChatRequest> question_request(std::span<const mail::MessageDetail> letters,
                                              const UserIdentity& identity, const std::string& question,
                                              std::span<const QuestionTurn> history,
                                              std::string_view participants_context,
                                              std::string_view attachments_prefix = {});

}  // namespace vrk::writer
