// The progress reporters of downloads and searches other than mail
// synchronisation: each turns (done, total) counts into its own event. They
// never fail their caller; emit errors are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/events/event_sink.hpp"

namespace vrk::events {

// "voice-progress" {"done", "phase", "total"}.
using VoiceProgress = std::function<void(const std::string& phase, std::uint64_t done, std::uint64_t total)>;
VoiceProgress voice_progress_reporter(EventSink& sink);
// The speech runtime's and the recognition model's downloads: phases "runtime", "model".
std::function<void(std::uint64_t, std::uint64_t)> runtime_progress(EventSink& sink);
std::function<void(std::uint64_t, std::uint64_t)> model_progress(EventSink& sink);

// "semantic-progress" {"done", "phase", "total"}, the phase being "download" or "index".
std::function<void(std::uint64_t, std::uint64_t)> semantic_progress_reporter(EventSink& sink, std::string phase);

// "proposals-progress" {"added", "done", "running": true, "total"}.
std::function<void(std::uint64_t done, std::uint64_t total, std::uint64_t added)>
proposals_progress_reporter(EventSink& sink);

}  // namespace vrk::events
