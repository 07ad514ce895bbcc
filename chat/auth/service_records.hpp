// The answer records of the organisation's service API as the chat side reads
// them. A key a record does not name is ignored; an absent key takes the
// default written beside it; an optional field takes null as absent. Sending
// the requests is service_request.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::json {
class RecordReader;
}

namespace vrk::chat {

// How the organisation is set up for one address ("/v1/info").
struct Info {
    static constexpr std::string_view kDecodingName = "Info";

    std::string homeserver;   // required: where the chat client connects
    std::string server_name;  // required: the homeserver's Matrix server name
    std::vector<std::string> internal_domains;
    std::vector<std::string> internal_members;  // whole addresses that count as internal
    std::string access;                         // "none" stops the connection
    std::string mode;
    bool dev = false;
    std::string space_id;
    std::string org;
    bool own_models = true;
    bool external_boxes = true;
    bool personal_on_org = false;
    std::string support;
    bool admin = false;

    void read(json::RecordReader& r);
    bool operator==(const Info&) const = default;
};

// A login code is on its way to the mailbox ("/v1/start").
struct Started {
    static constexpr std::string_view kDecodingName = "Started";

    std::string request_id;               // required: sent back with the code
    std::optional<std::string> dev_code;  // a code the server hands out directly
    std::string from;                     // the sender of the letter with the code

    void read(json::RecordReader& r);
    bool operator==(const Started&) const = default;
};

// A completed chat sign-in ("/v1/finish", "/v1/box-proof"). The tokens are
// secrets: never logged or shown.
struct Finished {
    static constexpr std::string_view kDecodingName = "Finished";

    std::string jwt;                       // required: the one-time chat login token
    std::string user_id;                   // required
    std::optional<std::string> org_token;  // the organisation token, when the server gives one

    void read(json::RecordReader& r);
    bool operator==(const Finished&) const = default;
};

// The chat user of a mail address ("/v1/ensure").
struct Ensured {
    static constexpr std::string_view kDecodingName = "Ensured";

    std::string user_id;    // required
    bool internal = false;  // required

    void read(json::RecordReader& r);
    bool operator==(const Ensured&) const = default;
};

}  // namespace vrk::chat
