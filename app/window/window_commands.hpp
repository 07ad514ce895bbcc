// The shell's window commands that the page calls ("plugin:window|<name>"):
// reading their arguments, asking the window, writing the answers. Which of
// them the page may call is the permission list's business; what the window
// system makes of them is the window's.
//
// Sizes and places are logical pixels; a fraction is rounded to the nearest
// pixel, since the page measures in CSS pixels.
//   is_fullscreen                          → true | false
//   scale_factor                           → number
//   outer_position                         → {"x":X,"y":Y}
//   inner_size                             → {"width":W,"height":H}
//   current_monitor                        → {"name":text|null,"position":{"x","y"},
//                                              "size":{"width","height"},"scaleFactor":n} | null
//   set_fullscreen {"value":bool}          → null
//   set_always_on_top {"value":bool}       → null
//   set_size {"width":W,"height":H}        → null   (1…32767 each; never below the minimum size)
//   set_position {"x":X,"y":Y}             → null   (−32768…32767 each)
//   set_min_size {"width":W,"height":H}    → null   (1…32767 each, kept as asked, also below
//                                                    the window's own 1024 × 680)
//   set_min_size {} or null                → null   (back to the window's own minimum)
//   set_focus, destroy, start_dragging     → null   (arguments ignored)
// A bad argument answers "invalid args `<key>` for command `<name>`: <what is expected>".
#pragma once

#include <optional>
#include <string_view>

#include "app/commands/call.hpp"
#include "core/json/strict_parse.hpp"
#include "platform/window/window_control.hpp"

namespace vrk::window {

// The answer to the window command `command` (the name after "plugin:window|"),
// or nothing when this shell has no such window command. On the window's thread.
std::optional<commands::Answer> answer_window_command(std::string_view command, const json::Value& args,
                                                      platform::WindowControl& window);

}  // namespace vrk::window
