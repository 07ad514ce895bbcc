// The download and search progress reporters.
#include "core/events/progress_reporters.hpp"

#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::events {

// The callable keeps a reference to `sink`, so the sink must outlive it and its copies. A fresh
// object is built on each call, so no state passes between reports.
VoiceProgress voice_progress_reporter(EventSink& sink) {
    return [&sink](const std::string& phase, std::uint64_t done, std::uint64_t total) {
        json::Value v = json::Value::object();
        v["phase"] = phase;
        v["done"] = done;
        v["total"] = total;
        (void)emit_json_event(sink, names::kVoiceProgress, v);
    };
}

// The shared voice callable is captured by value and so outlives this function, though the sink
// inside it is still a reference. A call with (5, 20) raises phase "runtime", done 5, total 20.
std::function<void(std::uint64_t, std::uint64_t)> runtime_progress(EventSink& sink) {
    return [voice = voice_progress_reporter(sink)](std::uint64_t done, std::uint64_t total) {
        voice("runtime", done, total);
    };
}

std::function<void(std::uint64_t, std::uint64_t)> model_progress(EventSink& sink) {
    return [voice = voice_progress_reporter(sink)](std::uint64_t done, std::uint64_t total) {
        voice("model", done, total);
    };
}

// `phase` is moved into the callable and stays fixed for its life, so a run that goes from one
// phase to another needs a reporter for each.
std::function<void(std::uint64_t, std::uint64_t)> semantic_progress_reporter(EventSink& sink, std::string phase) {
    return [&sink, phase = std::move(phase)](std::uint64_t done, std::uint64_t total) {
        json::Value v = json::Value::object();
        v["phase"] = phase;
        v["done"] = done;
        v["total"] = total;
        (void)emit_json_event(sink, names::kSemanticProgress, v);
    };
}

// "running" is true in every event raised here, even when `done` equals `total`, so listeners
// can't read the end of a search from it.
std::function<void(std::uint64_t, std::uint64_t, std::uint64_t)> proposals_progress_reporter(EventSink& sink) {
    return [&sink](std::uint64_t done, std::uint64_t total, std::uint64_t added) {
        json::Value v = json::Value::object();
        v["running"] = true;
        v["done"] = done;
        v["total"] = total;
        v["added"] = added;
        (void)emit_json_event(sink, names::kProposalsProgress, v);
    };
}

}  // namespace vrk::events
