// The one prompt builder of the letter writer: a task (summary, draft, rewrite,
// signature, plan) and the material the caller gathered become the two
// messages, the label, the token limit and the temperature of one model
// request. The prompt texts are part of the product's behaviour and go to the
// model exactly as written here. Sending the request is the caller's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/gateway/llm_gateway.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/writer_task.hpp"

namespace vrk::writer {

// What the caller gathered; only viewed while the request is built.
struct WriterPromptInput {
    std::string_view thread;       // the thread text as the model should see it
    const UserIdentity& identity;  // the user
    std::string_view recipients;   // whom the letter goes to, as the user sees it; may be empty
    // The user's instruction: for "rewrite" a rewrite code or free text, for
    // "signature" the user's data and wishes, for "plan" today's date.
    std::string_view instruction;
    std::string_view selection;  // the fragment to rewrite
    std::string_view draft;      // the draft to improve, or the letter around the fragment
    std::string_view stance;     // "agree", "postpone", "decline", "clarify", or anything else for none
    bool has_signature = false;  // the mail client appends the signature itself
};

// Two messages (system, then user), the task's label, token limit and
// temperature, never `fast`. Never fails.
gateway::ChatRequest writer_prompt(WriterTask task, const WriterPromptInput& input);

// The instruction behind a rewrite-menu code ("fix", "table", "english" …);
// any other text is the user's own instruction and comes back unchanged.
std::string rewrite_instruction(std::string_view instruction);

// The name a request opens with as a form of address («Никита, пришлите…»
// gives «Никита»), when that person is not the user; none when the text does
// not open with a capitalised name and a comma, or the word is a filler word
// («Коллеги, …») or one of the user's own names or short forms.
std::optional<std::string> addressed_name(std::string_view text, const UserIdentity& identity);

}  // namespace vrk::writer
