// Fetches the word-processing document a DocSrc names: an attachment cut from
// the letter's raw source, or the bytes the page sent. Files of chat and
// Telegram messages are refused with a plain message while those clients are
// not part of the application. Reading the document is core/documents'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/documents/doc_source.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::doc_assistant {

inline constexpr const char* kChatDocumentUnavailable =
    "документ из чата недоступен: чат не подключён";
inline constexpr const char* kTelegramDocumentUnavailable =
    "документ из Telegram недоступен: Telegram не подключён на этом устройстве";

struct MessageDocument {
    std::string name;
    std::string bytes;
    std::optional<std::int64_t> letter_id;  // set when it is a stored letter's attachment
};

// Nothing when the file name is one of a word-processing document (.docx or
// .docm in any letter case), else the message that says what to do instead.
std::optional<std::string> word_document_refusal(std::string_view name);

// The document, or: the not-found error for "документ" when src names none,
// for "вложение" past the letter's attachments; "файл не прочитался" for data
// that is no Base64; the refusal above; the letter fetch's own errors.
boost::asio::awaitable<Result<MessageDocument>> open_message_document(const shell::AppHandle& app,
                                                                      shell::AppState& state,
                                                                      const DocSrc& src);

}  // namespace vrk::doc_assistant
