// MailAlert: an alert filed on a letter, and its payload RequisitesChange (the
// bank requisites of a counterparty changed). The payload's JSON form is both the
// stored text of `alerts.payload` and what the reading pane receives.
// Raising and resolving alerts belong to the requisites scan, not here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"
#include "core/requisites/requisite.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::mail {

enum class AlertStatus { Open, Verified, Expected };

// "verified" and "expected" read as such; any other stored text is still open.
AlertStatus alert_status_from_text(std::string_view text);
const char* alert_status_text(AlertStatus status);

// The status the user gives: exactly "open", "verified" or "expected".
bool read_value(const json::Value& v, AlertStatus& out, std::string& error);

struct RequisitesChange {
    static constexpr std::string_view kDecodingName = "RequisitesChange";

    std::string counterparty;
    requisites::Requisite before;  // the most recently seen known requisites
    requisites::Requisite after;   // the new ones found in the letter
    bool recipient_type_changed = false;
    std::int64_t prior_evidence = 0;  // letters that had shown `before`

    void read(json::RecordReader& r);
    bool operator==(const RequisitesChange&) const = default;
};

struct MailAlert {
    // The one kind of alert there is.
    static constexpr std::string_view kKind = "requisites_changed";

    std::int64_t id = 0;
    std::int64_t message_id = 0;  // the letter's row id
    AlertStatus status = AlertStatus::Open;
    RequisitesChange payload;

    bool operator==(const MailAlert&) const = default;
};

void write_json(json::Writer& w, const RequisitesChange& c);
void write_json(json::Writer& w, const MailAlert& a);

}  // namespace vrk::mail
