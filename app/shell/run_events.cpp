/*
 * Ties the two end-of-run events to their clean-up and ignores the others.
 */
#include "app/shell/run_events.hpp"

#include "app/shell/run_markers.hpp"

namespace vrk::shell {

void handle_run_event(AppHandle& app, RunEvent event) {
    switch (event) {
        case RunEvent::ExitRequested:
            // Both tests are needed: nothing may be registered, and calling an empty std::function
            // would throw.
            if (auto* chats = app.managed().find<ChatSignOff>(); chats && chats->announce_presence_off)
                app.runtime().block_on(chats->announce_presence_off());
            return;
        case RunEvent::Exit:
            remove_running_marker();
            return;
        default:
            return;
    }
}

}  // namespace vrk::shell
