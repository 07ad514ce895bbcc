/*
 * Chooses the error text for a failed request, preferring the message decoded from the body over
 * the HTTP status.
 */
#include "core/chat/api_err.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::chat {

void ApiErr::read(json::RecordReader& r) { r.defaulted("message", message); }

Result<ApiErr> ApiErr::from_str(std::string_view body) { return json::read_record<ApiErr>(body); }

std::string service_failure_text(int status_code, std::string_view reason_phrase, std::string_view body) {
    auto err = ApiErr::from_str(body);
    if (err && !err->message.empty()) return err->message;
    // Status 503 with its phrase reads "503 Service Unavailable"; without a phrase only the number
    // remains, with no trailing space.
    std::string status = std::to_string(status_code);
    if (!reason_phrase.empty()) status += " " + std::string(reason_phrase);
    return "сервер «Ворны» ответил " + status;
}

}  // namespace vrk::chat
