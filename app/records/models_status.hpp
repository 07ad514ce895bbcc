// ModelsStatus: where each mailbox's language models come from and how the
// latest check against the organisation server went, as the model commands
// answer it. Only written. The texts of checks and sources are fixed here so
// the front end sees one vocabulary; deciding which applies is the model-choice code's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::records {

struct OrgModelEntry {
    std::string account_id;
    std::string email;
    std::string space;
    json::Value tasks = json::Value::object();  // model per task, as the server sent it
    std::vector<std::pair<std::string, std::string>> labels;  // (model, display label)

    bool operator==(const OrgModelEntry&) const = default;
};

// One mailbox checked against the organisation server.
struct ModelCheck {
    std::string account_id;
    std::string email;
    std::string server;
    std::string status;  // "ok", "no_models", "not_staff", "revoked", "old_server", "error"
    std::string note;

    // The server answered for the mailbox's space, with or without models.
    static ModelCheck answered(std::string account_id, std::string email, std::string server,
                               std::string_view space, bool has_models);
    // The request failed; the failure text tells a refusal from an old server.
    static ModelCheck failed(std::string account_id, std::string email, std::string server,
                             std::string_view error_text);

    bool operator==(const ModelCheck&) const = default;
};

// Which of the notes a mailbox on the device's own models gets.
enum class OwnModels { Connected, NotConnected, HiddenSetting };

// Where one mailbox's models come from.
struct BoxModel {
    std::string account_id;
    std::string email;
    std::string source;  // "own", "org", "personal", "employer", "none"
    std::string space;
    std::string note;

    static BoxModel own(std::string account_id, std::string email, OwnModels state);
    // A mailbox inside the organisation's space.
    static BoxModel org(std::string account_id, std::string email, std::string space);
    // A personal mailbox served by organisation models.
    static BoxModel personal(std::string account_id, std::string email, std::string space);
    // A personal mailbox on the employer's models, allowed by the administrator.
    static BoxModel employer(std::string account_id, std::string email, std::string space);
    // A work mailbox whose organisation models are not connected yet.
    static BoxModel work_without_org(std::string account_id, std::string email);
    // No own models and no employer's models available.
    static BoxModel without_models(std::string account_id, std::string email);

    // The mailbox is on the user's own models or has nothing but them to turn to.
    bool depends_on_own_models() const;

    bool operator==(const BoxModel&) const = default;
};

struct ModelsStatus {
    std::optional<OrgModelEntry> org;  // the first of `orgs`
    std::vector<OrgModelEntry> orgs;
    bool local = false;  // the device's own models are switched on
    std::vector<ModelCheck> checks;
    std::vector<BoxModel> boxes;
    bool needs_own = false;

    // Derives `org` and `needs_own` from the parts, so they cannot disagree.
    static ModelsStatus assemble(std::vector<OrgModelEntry> orgs, bool local, std::vector<ModelCheck> checks,
                                 std::vector<BoxModel> boxes);

    bool operator==(const ModelsStatus&) const = default;
};

void write_json(json::Writer& w, const OrgModelEntry& entry);
void write_json(json::Writer& w, const ModelCheck& check);
void write_json(json::Writer& w, const BoxModel& box);
void write_json(json::Writer& w, const ModelsStatus& status);

}  // namespace vrk::records
