// A short question about one stored letter, answered by the model that serves
// the letter's mailbox in one piece: the letter's sender, subject and whole
// body with the question, as one system and one user message. Nothing is
// stored and no model alert is raised or taken back.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/gateway/ask_result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/mail/letters/message_detail.hpp"

namespace vrk::models {

// The request as sent: system, user; 700 tokens at most, temperature 0.2.
gateway::ChatRequest letter_question_request(const mail::MessageDetail& letter, const std::string& question);

boost::asio::awaitable<Result<gateway::AskResult>> ask_about_letter(shell::Runtime& runtime, shell::AppState& state,
                                                                    std::int64_t message_id, std::string question);

}  // namespace vrk::models
