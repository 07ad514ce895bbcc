// Where raised events go: the window shell hands each one to every open window
// and to the back-end listeners. Only the delivery step lives here; the
// emitters that check names and build payloads are in core/events/emit.hpp.
#pragma once

#include <string_view>

namespace vrk::events {

class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload` is the event's JSON text, serialised once by the emitter.
    virtual void deliver(std::string_view name, std::string_view payload) = 0;
};

}  // namespace vrk::events
