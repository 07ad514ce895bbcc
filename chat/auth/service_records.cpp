#include "chat/auth/service_records.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::chat {

void Info::read(json::RecordReader& r) {
    r.required("homeserver", homeserver)
        .required("server_name", server_name)
        .defaulted("internal_domains", internal_domains)
        .defaulted("internal_members", internal_members)
        .defaulted("access", access)
        .defaulted("mode", mode)
        .defaulted("dev", dev)
        .defaulted("space_id", space_id)
        .defaulted("org", org)
        .defaulted("own_models", own_models)
        .defaulted("external_boxes", external_boxes)
        .defaulted("personal_on_org", personal_on_org)
        .defaulted("support", support)
        .defaulted("admin", admin);
}

// The optional fields are read as defaulted ones: absent and null both mean
// none, also where an answer in array form stops before them.
void Started::read(json::RecordReader& r) {
    r.required("request_id", request_id).defaulted("dev_code", dev_code).defaulted("from", from);
}

void Finished::read(json::RecordReader& r) {
    r.required("jwt", jwt).required("user_id", user_id).defaulted("org_token", org_token);
}

void Ensured::read(json::RecordReader& r) { r.required("user_id", user_id).required("internal", internal); }

}  // namespace vrk::chat
