// The instructions the assistant's model works under: the system prompt with
// the user's identity and today's date, the paragraph that holds it to the
// chosen mailboxes, and the two prompts the loop adds when a reply is of no
// use or the steps run out. Reading the replies is agent_step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/persons/user_identity.hpp"

namespace vrk::agent {

// Sent once after an empty final answer.
inline constexpr const char* kRetryPrompt =
    "Ответ пустой или не в формате. Ответь строго JSON: {\"final\": \"текст ответа\", \"cards\": [...]} — с учётом "
    "всего разговора выше; если просили письмо — карточка type=email с полями to, subject, body.";
// Sent when the steps are used up, before the last call.
inline constexpr const char* kForcedFinalPrompt =
    "Шаги закончились. Больше НЕ вызывай инструменты. Дай финальный ответ по уже собранным данным — одним JSON "
    "{\"final\": \"...\", \"cards\": []}.";

// The identity block, then the instructions with `today` in place.
std::string agent_system_prompt(const persons::UserIdentity& identity, const std::string& today);

// "\n\nВЫБРАННЫЕ ЯЩИКИ: …" for the addresses of the chosen mailboxes.
std::string selected_mailboxes_paragraph(const std::vector<std::string>& addresses);

// "2026-12-15, Tuesday, 17:30": Moscow time, whatever the machine's zone.
std::string moscow_today_text(std::int64_t unix_seconds);

}  // namespace vrk::agent
