/*
 * Turns a CoreError into the sentence shown to the user. text picks the prefix by kind and takes
 * the rest from detail, except for two kinds: a network failure is assembled from its chain of
 * messages, and a model error is worded by describe_model_error.
 */
#include "core/error/core_error.hpp"

#include "core/agent/model_error.hpp"

namespace vrk {

std::string error_chain_text(const NetworkFailure& failure) {
    std::string text;
    for (size_t i = 0; i < failure.messages.size(); ++i) {
        const std::string& message = failure.messages[i];
        if (i == 0) {
            text = message;
        } else if (!message.empty() && text.find(message) == std::string::npos) {
            // A cause already quoted in the text is skipped: "send: refused" followed by "refused"
            // stays "send: refused".
            text += " → ";
            text += message;
        }
    }
    if (failure.timed_out && text.find("timed out") == std::string::npos) text += " → таймаут";
    return text;
}

const std::string& CoreError::detail() const {
    if (const auto* db = std::get_if<DbError>(&payload_)) return db->message;
    if (const auto* text = std::get_if<std::string>(&payload_)) return *text;
    // A NetworkFailure has no single message, so it gives this empty string; being static, it can
    // be returned by reference.
    static const std::string none;
    return none;
}

std::string CoreError::text() const {
    switch (kind_) {
        case Kind::Storage: return "хранилище: " + detail();
        case Kind::Imap: return "IMAP: " + detail();
        // std::get cannot throw here, since only the network factory sets this kind and it stores
        // a NetworkFailure.
        case Kind::Network: return "сеть: " + error_chain_text(std::get<NetworkFailure>(payload_));
        case Kind::Io: return "ввод-вывод: " + detail();
        case Kind::Auth: return "авторизация: " + detail();
        case Kind::Model: return describe_model_error(detail());
        case Kind::Parse: return "разбор письма: " + detail();
        case Kind::NotFound: return "не найдено: " + detail();
        case Kind::Json: return "json: " + detail();
        case Kind::Calendar: return "календарь: " + detail();
        case Kind::Chat: return "чаты: " + detail();
        case Kind::Contacts: return "контакты: " + detail();
        case Kind::Other: return detail();
    }
    return detail();
}

}  // namespace vrk
