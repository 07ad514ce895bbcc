/*
 * Turns a window command's name and JSON arguments into a call on the window and a JSON answer.
 * Queries write their reading straight out, while commands that take values first pass through the
 * argument readers, which give either the value or the error's text. A refusal returns before the
 * window is touched, so a bad argument changes nothing. An unknown name gives no answer at all,
 * which the caller can tell apart from a refusal.
 */
#include "app/window/window_commands.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <variant>

#include "app/commands/command_body.hpp"
#include "core/json/writer.hpp"

namespace vrk::window {
namespace {

// X11 keeps window sizes and places in 16 bits.
constexpr int kLargestSize = 32767;
// Signed 16 bits reach one further below zero, so the lowest place is passed as -kFarthestPlace -
// 1, which is -32768.
constexpr int kFarthestPlace = 32767;

using Read = std::variant<int, std::string>;  // the value, or the error's text

Read read_pixels(const json::Value& args, std::string_view key, std::string_view command, int least, int most) {
    const std::string expected =
        "expected a number of logical pixels from " + std::to_string(least) + " to " + std::to_string(most);
    auto at = args.is_object() ? args.find(key) : args.end();
    // Arguments that are no object, a missing key and a value that is no number all become NAN
    // here, so the one check below refuses them together.
    const double rounded = args.is_object() && at != args.end() && at->is_number() ? std::round(at->get<double>()) : NAN;
    // NAN compares false with both limits and would pass without the finite test. The limits also
    // have to hold before the cast, as converting a double outside int's range is undefined.
    if (!std::isfinite(rounded) || rounded < least || rounded > most)
        return commands::invalid_args_text(key, command, expected);
    return static_cast<int>(rounded);
}

// Only a JSON boolean is taken: 1 or "true" is refused.
std::variant<bool, std::string> read_flag(const json::Value& args, std::string_view command) {
    auto at = args.is_object() ? args.find("value") : args.end();
    if (!args.is_object() || at == args.end() || !at->is_boolean())
        return commands::invalid_args_text("value", command, "expected true or false");
    return at->get<bool>();
}

// Two readings, or the first one's error.
std::variant<std::pair<int, int>, std::string> read_pair(const json::Value& args, std::string_view first,
                                                         std::string_view second, std::string_view command, int least,
                                                         int most) {
    // When both values are bad, the error names the first key only.
    Read a = read_pixels(args, first, command, least, most);
    if (auto* why = std::get_if<std::string>(&a)) return *why;
    Read b = read_pixels(args, second, command, least, most);
    if (auto* why = std::get_if<std::string>(&b)) return *why;
    return std::pair{std::get<int>(a), std::get<int>(b)};
}

// Takes text that is already JSON, unlike `refusal`, which quotes a plain message into a JSON
// string.
commands::Answer value(std::string json) { return {true, std::move(json)}; }
commands::Answer refusal(const std::string& text) { return {false, json::to_json_text(text)}; }
commands::Answer done() { return value("null"); }

void write_point(json::Writer& w, platform::WindowPoint at) {
    w.begin_object().field("x", at.x).field("y", at.y).end_object();
}
void write_size(json::Writer& w, platform::WindowSize size) {
    w.begin_object().field("width", size.width).field("height", size.height).end_object();
}

// Having no current monitor is a successful answer of null, not a refusal.
commands::Answer monitor_answer(const std::optional<platform::MonitorInfo>& monitor) {
    if (!monitor) return value("null");
    json::Writer w;
    w.begin_object().field("name", monitor->name).key("position");
    write_point(w, monitor->position);
    w.key("size");
    write_size(w, monitor->size);
    w.field("scaleFactor", monitor->scale_factor).end_object();
    return value(w.take());
}

// Runs `apply` once, after both values have passed, and before returning, so the callers' lambdas
// may capture by reference. The result always holds an answer; it is optional only to match the
// dispatcher, which returns it unchanged.
std::optional<commands::Answer> set_from_pair(const json::Value& args, std::string_view first, std::string_view second,
                                              std::string_view command, int least, int most,
                                              const std::function<void(int, int)>& apply) {
    auto read = read_pair(args, first, second, command, least, most);
    if (auto* why = std::get_if<std::string>(&read)) return refusal(*why);
    const auto [a, b] = std::get<std::pair<int, int>>(read);
    apply(a, b);
    return done();
}

}  // namespace

std::optional<commands::Answer> answer_window_command(std::string_view command, const json::Value& args,
                                                      platform::WindowControl& window) {
    if (command == "is_fullscreen") return value(window.is_fullscreen() ? "true" : "false");
    if (command == "scale_factor") return value(json::to_json_text(window.scale_factor()));
    if (command == "outer_position") {
        json::Writer w;
        write_point(w, window.outer_position());
        return value(w.take());
    }
    if (command == "inner_size") {
        json::Writer w;
        write_size(w, window.inner_size());
        return value(w.take());
    }
    if (command == "current_monitor") return monitor_answer(window.current_monitor());

    if (command == "set_fullscreen" || command == "set_always_on_top") {
        auto on = read_flag(args, command);
        if (auto* why = std::get_if<std::string>(&on)) return refusal(*why);
        if (command == "set_fullscreen") window.set_fullscreen(std::get<bool>(on));
        else window.set_always_on_top(std::get<bool>(on));
        return done();
    }
    if (command == "set_size")
        return set_from_pair(args, "width", "height", command, 1, kLargestSize,
                             [&](int width, int height) { window.set_size({width, height}); });
    if (command == "set_position")
        return set_from_pair(args, "x", "y", command, -kFarthestPlace - 1, kFarthestPlace,
                             [&](int x, int y) { window.set_position({x, y}); });
    if (command == "set_min_size") {
        // Nothing asked: the window's own minimum again (after a call view's
        // floating mode, which shrinks the window below it).
        if (args.is_null() || (args.is_object() && args.empty())) {
            window.set_min_size(std::nullopt);
            return done();
        }
        // An object with just one of the two keys is not empty, so it comes here and is refused
        // for the missing one instead of restoring the minimum.
        return set_from_pair(args, "width", "height", command, 1, kLargestSize,
                             [&](int width, int height) { window.set_min_size(platform::WindowSize{width, height}); });
    }
    if (command == "set_focus") {
        window.set_focus();
        return done();
    }
    if (command == "destroy") {
        window.destroy();
        return done();
    }
    if (command == "start_dragging") {
        window.start_dragging();
        return done();
    }
    return std::nullopt;
}

}  // namespace vrk::window
