// ApiErr: the body with which the organisation's chat and service server
// explains a failed request of its service API, and the error text a request
// makes of a failed answer. Sending the requests is the chat client's job.
#pragma once

#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::chat {

struct ApiErr {
    static constexpr std::string_view kDecodingName = "ApiErr";

    std::string message;  // the server's explanation; may be empty

    static Result<ApiErr> from_str(std::string_view body);
    void read(json::RecordReader& r);
};

// The text the user sees for an answer whose status is outside 200–299: the
// server's own `message` when it gave one, else the status itself (for an
// empty or unreadable body too, such as a proxy's HTML error page).
std::string service_failure_text(int status_code, std::string_view reason_phrase, std::string_view body);

}  // namespace vrk::chat
