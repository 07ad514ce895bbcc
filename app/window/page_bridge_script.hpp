// The script the window places at document start in the top frame of the
// page's own origin: the frozen bridge object `window.__VRK__` with invoke,
// listen and convertFileSrc, and the one entry through which events reach the
// page. The run's token, known only to this script, marks its messages as the
// page's own; frames of other origins never get the script.
#pragma once

#include <string>
#include <string_view>

namespace vrk::window {

std::string page_bridge_script(std::string_view token);

// The script that hands one event to the page's listeners: the name and the
// payload's JSON text travel as string literals and the payload is parsed in
// the page, so any text arrives exactly as sent.
std::string event_delivery_script(std::string_view name, std::string_view payload_json);

}  // namespace vrk::window
