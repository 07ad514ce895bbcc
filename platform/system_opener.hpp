// Opening a link or a file with the program the desktop assigns to it (the
// stand-in for the Windows shell's open verb): xdg-open, started with an
// argument list and never through a shell. Which links may be opened is the
// caller's decision.
#pragma once

#include <optional>
#include <string>

namespace vrk::platform {

// Starts the opener for `target` and returns without waiting for it. Nothing,
// or the text of why the opener could not be started.
std::optional<std::string> open_with_system(const std::string& target);

}  // namespace vrk::platform
