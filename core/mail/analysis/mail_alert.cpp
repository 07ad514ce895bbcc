/*
 * Converts alerts and their payload between memory, stored text and JSON. Status text from storage
 * goes through a lenient reader that cannot fail, while a status arriving as a JSON value goes
 * through a strict choice that can report an error. RequisitesChange::read and its write_json use
 * the same five keys, so a stored payload decodes again only while the two lists agree.
 */
#include "core/mail/analysis/mail_alert.hpp"

#include <array>

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::mail {

AlertStatus alert_status_from_text(std::string_view text) {
    if (text == "verified") return AlertStatus::Verified;
    if (text == "expected") return AlertStatus::Expected;
    // An unknown or misspelt stored status lands here, so the alert reads as open and not as
    // settled.
    return AlertStatus::Open;
}

const char* alert_status_text(AlertStatus status) {
    switch (status) {
        case AlertStatus::Verified: return "verified";
        case AlertStatus::Expected: return "expected";
        // Open has no case of its own; an enumerator added without a case would also be written as
        // "open".
        default: return "open";
    }
}

bool read_value(const json::Value& v, AlertStatus& out, std::string& error) {
    static constexpr std::array<std::pair<std::string_view, AlertStatus>, 3> kStatuses = {{
        {"open", AlertStatus::Open},
        {"verified", AlertStatus::Verified},
        {"expected", AlertStatus::Expected},
    }};
    return json::read_choice(v, kStatuses, "AlertStatus", out, error);
}

void RequisitesChange::read(json::RecordReader& r) {
    r.required("counterparty", counterparty)
        .required("before", before)
        .required("after", after)
        .required("recipientTypeChanged", recipient_type_changed)
        .required("priorEvidence", prior_evidence);
}

void write_json(json::Writer& w, const RequisitesChange& c) {
    w.begin_object()
        .field("counterparty", c.counterparty)
        .field("before", c.before)
        .field("after", c.after)
        .field("recipientTypeChanged", c.recipient_type_changed)
        .field("priorEvidence", c.prior_evidence)
        .end_object();
}

void write_json(json::Writer& w, const MailAlert& a) {
    w.begin_object()
        .field("id", a.id)
        .field("messageId", a.message_id)
        .field("kind", MailAlert::kKind)
        .field("status", alert_status_text(a.status))
        .field("payload", a.payload)
        .end_object();
}

}  // namespace vrk::mail
