// An event sink that keeps every delivered event in order, for tests of the
// code that raises events. Not used by the running application.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/events/event_sink.hpp"

namespace vrk::events {

struct RecordedEvent {
    std::string name;
    std::string payload;
    bool operator==(const RecordedEvent&) const = default;
};

class RecordingSink : public EventSink {
public:
    void deliver(std::string_view name, std::string_view payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({std::string(name), std::string(payload)});
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }

    // The payloads of the events called `name`, in delivery order.
    std::vector<std::string> payloads(std::string_view name) const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e.payload);
        return out;
    }

    void clear() {
        std::lock_guard lock(mu_);
        events_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<RecordedEvent> events_;
};

}  // namespace vrk::events
