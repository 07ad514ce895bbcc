// The warning the front end shows while a model provider refuses to serve
// (payment, request limit, key), raised after a failed model request and
// taken back after a successful one, through the event "model-alert".
// Failures of other kinds raise nothing; the caller reports them itself.
#pragma once

#include <string>

#include "core/error/result.hpp"
#include "core/events/event_sink.hpp"

namespace vrk::models {

// Raises the alert when the error's text names a payment, limit or key problem,
// and gives the error back unchanged for the caller to fail with.
CoreError report_model_alert(events::EventSink& sink, const std::string& model_label, CoreError error);
// {"kind": "ok"}, after every successful request.
void clear_model_alert(events::EventSink& sink);

}  // namespace vrk::models
