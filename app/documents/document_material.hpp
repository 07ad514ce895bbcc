// The conversation a document arrived in, as prompt text for the model that
// reads the document, the mailbox whose model should answer, and the user's
// identity. Never fails: whatever cannot be read is left out. Chat rooms and
// Telegram chats give nothing while those clients are not part of the
// application.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/documents/doc_source.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/persons/user_identity.hpp"

namespace vrk::doc_assistant {

struct DocMaterial {
    std::string text;                    // empty when there is none
    std::optional<std::string> account;  // the mailbox of the conversation
    persons::UserIdentity identity;      // empty when it cannot be read
};

// For a letter: the participants' context, then "Переписка, в которой пришёл
// документ:" and the letter's thread as the writer renders it.
boost::asio::awaitable<DocMaterial> document_material(const shell::AppHandle& app,
                                                      shell::AppState& state, DocOrigin origin);

}  // namespace vrk::doc_assistant
