/*
 * Classifies the text of a failed model request and sends the matching "model-alert" event, or
 * sends kind "ok" to withdraw it. The result of sending is ignored in both cases, so a failed
 * delivery does not reach the caller.
 */
#include "app/models/model_alerts.hpp"

#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/gateway/error_hints.hpp"

namespace vrk::models {

CoreError report_model_alert(events::EventSink& sink, const std::string& model_label, CoreError error) {
    const std::string text = error.text();
    // Without a hint no event goes out at all, so an alert raised earlier is not withdrawn either.
    if (auto hint = gateway::classify_billing_error(text)) {
        json::Value payload = json::Value::object();
        payload["kind"] = hint->kind;
        payload["text"] = hint->text;
        payload["model"] = model_label;
        payload["detail"] = text;
        (void)events::emit_json_event(sink, events::names::kModelAlert, payload);
    }
    return error;
}

void clear_model_alert(events::EventSink& sink) {
    json::Value payload = json::Value::object();
    payload["kind"] = "ok";
    (void)events::emit_json_event(sink, events::names::kModelAlert, payload);
}

}  // namespace vrk::models
