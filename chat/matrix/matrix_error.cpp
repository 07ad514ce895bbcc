// The texts of homeserver failures.
#include "chat/matrix/matrix_error.hpp"

namespace vrk::chat::matrix {

// Turns a failed request into readable text and into a CoreError, and builds the two kinds that
// need only a message. For a server answer text falls back step by step: status 502 with neither
// message nor code gives the fixed phrase ending in 502.
std::string MatrixError::text() const {
    if (kind != Kind::Server) return message;
    if (!message.empty()) return message;
    if (!errcode.empty()) return errcode;
    return "сервер чатов ответил " + std::to_string(status);
}

CoreError MatrixError::to_core_error() const {
    if (kind == Kind::TimedOut || kind == Kind::Network) {
        NetworkFailure failure;
        // The message is taken directly, since for these kinds text would return just that.
        failure.messages.push_back(message);
        failure.timed_out = kind == Kind::TimedOut;
        failure.connect_failed = connect_failed;
        return CoreError::network(std::move(failure));
    }
    return CoreError::chat(text());
}

MatrixError MatrixError::invalid(std::string message) {
    MatrixError error;
    error.kind = Kind::Invalid;
    error.message = std::move(message);
    return error;
}

MatrixError MatrixError::bad_answer(std::string message) {
    MatrixError error;
    error.kind = Kind::BadAnswer;
    error.message = std::move(message);
    return error;
}

}  // namespace vrk::chat::matrix
