// The window commands' arguments and answers, against a window that records
// what it is asked: each good call reaches the window once with the values
// given, each bad one is refused with its key's text and reaches nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/window_commands.hpp"

namespace vrk {
namespace {

class RecordingWindow final : public platform::WindowControl {
public:
    bool is_fullscreen() override { return fullscreen; }
    double scale_factor() override { return 2; }
    // One coordinate is negative so that the getter test also covers the sign.
    platform::WindowPoint outer_position() override { return {-5, 7}; }
    platform::WindowSize inner_size() override { return {1320, 840}; }
    std::optional<platform::MonitorInfo> current_monitor() override { return monitor; }

    // The request is only logged and `fullscreen` keeps its value, so a test sets that field
    // itself. std::to_string turns the bool into a number: true is logged as "1".
    void set_fullscreen(bool on) override { asked.push_back("set_fullscreen " + std::to_string(on)); }
    // No size is logged as the word "own", which cannot be confused with a pair of numbers.
    void set_min_size(std::optional<platform::WindowSize> size) override {
        asked.push_back("set_min_size " +
                        (size ? std::to_string(size->width) + " " + std::to_string(size->height) : "own"));
    }
    void set_always_on_top(bool on) override { asked.push_back("set_always_on_top " + std::to_string(on)); }
    // The table expects "set_size 800 600", which relies on whole-number members: std::to_string
    // of a floating 800 would give "800.000000".
    void set_size(platform::WindowSize size) override {
        asked.push_back("set_size " + std::to_string(size.width) + " " + std::to_string(size.height));
    }
    void set_position(platform::WindowPoint at) override {
        asked.push_back("set_position " + std::to_string(at.x) + " " + std::to_string(at.y));
    }
    void set_focus() override { asked.push_back("set_focus"); }
    void destroy() override { asked.push_back("destroy"); }
    void start_dragging() override { asked.push_back("start_dragging"); }

    bool fullscreen = false;
    // Empty until a test fills it, which the command answers as null.
    std::optional<platform::MonitorInfo> monitor;
    // Kept in call order and compared as a whole, so a repeated or extra request fails a row just
    // as a missing one does.
    std::vector<std::string> asked;
};

// `args` must be strict JSON, because the loop dereferences the parsed result directly.
struct Case {
    const char* command;
    const char* args;
    const char* answer;  // "1" + value or "0" + error text, as the bridge sends it
    const char* asked;   // what reached the window; "" for nothing
};

// A good answer stays as JSON text, so null becomes "1null". An error's json is itself a JSON
// string, so it is parsed to drop the quotes and escapes before "0" is put in front.
std::string answer_text(const commands::Answer& answer) {
    return (answer.ok ? "1" : "0") + (answer.ok ? answer.json : json::parse_strict(answer.json)->get<std::string>());
}

TEST(WindowCommands, SettersReadTheirArgumentsOrRefuseThem) {
    // Fractions are rounded to the nearest pixel: 799.6 by 600.4 reaches the window as 800 by 600.
    // Values outside the range are refused, not clamped, and nothing is converted: "800" is no
    // number and 1 is not true. With the array both keys are missing and the error names width,
    // the first one. For set_min_size, {} and null both mean no size, but width alone is refused
    // for its missing height. Unknown keys, as in the set_focus row, are ignored.
    const Case cases[] = {
        {"set_size", R"({"width":800,"height":600})", "1null", "set_size 800 600"},
        {"set_size", R"({"width":799.6,"height":600.4})", "1null", "set_size 800 600"},
        {"set_size", R"({"width":0,"height":600})",
         "0invalid args `width` for command `set_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_size", R"({"width":"800","height":600})",
         "0invalid args `width` for command `set_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_size", R"({"width":800})",
         "0invalid args `height` for command `set_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_size", R"({"width":800,"height":40000})",
         "0invalid args `height` for command `set_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_size", "[800,600]",
         "0invalid args `width` for command `set_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_position", R"({"x":-100,"y":20})", "1null", "set_position -100 20"},
        {"set_position", R"({"x":1e12,"y":0})",
         "0invalid args `x` for command `set_position`: expected a number of logical pixels from -32768 to 32767", ""},
        {"set_min_size", R"({"width":400,"height":300})", "1null", "set_min_size 400 300"},
        {"set_min_size", "{}", "1null", "set_min_size own"},
        {"set_min_size", "null", "1null", "set_min_size own"},
        {"set_min_size", R"({"width":400})",
         "0invalid args `height` for command `set_min_size`: expected a number of logical pixels from 1 to 32767", ""},
        {"set_fullscreen", R"({"value":true})", "1null", "set_fullscreen 1"},
        {"set_fullscreen", R"({"value":1})",
         "0invalid args `value` for command `set_fullscreen`: expected true or false", ""},
        {"set_always_on_top", R"({"value":false})", "1null", "set_always_on_top 0"},
        {"set_always_on_top", "{}",
         "0invalid args `value` for command `set_always_on_top`: expected true or false", ""},
        {"set_focus", R"({"anything":1})", "1null", "set_focus"},
        {"start_dragging", "{}", "1null", "start_dragging"},
        {"destroy", "{}", "1null", "destroy"},
    };
    for (const auto& c : cases) {
        // All rows share the assertions below, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        RecordingWindow window;
        auto answer = window::answer_window_command(c.command, *json::parse_strict(c.args), window);
        // No value would mean the command is not served here. The assertion returns from the test,
        // so the remaining rows are not run.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer_text(*answer), c.answer);
        // An empty `asked` has to become an empty list; a list holding one empty string would not
        // equal the untouched log.
        EXPECT_EQ(window.asked, std::string(c.asked).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.asked});
    }
}

TEST(WindowCommands, GettersAnswerInTheDocumentedShapes) {
    RecordingWindow window;
    // Uses EXPECT because ASSERT needs a function returning void, and this lambda returns the
    // text. A missing answer gives "", so the caller's comparison fails too.
    auto ask = [&](const char* command) {
        auto answer = window::answer_window_command(command, json::Value::object(), window);
        EXPECT_TRUE(answer && answer->ok) << command;
        return answer ? answer->json : "";
    };
    EXPECT_EQ(ask("is_fullscreen"), "false");
    window.fullscreen = true;
    EXPECT_EQ(ask("is_fullscreen"), "true");
    // The serialised text itself is compared, so the ".0" matters here, as does the order of keys
    // in the objects below.
    EXPECT_EQ(ask("scale_factor"), "2.0");
    EXPECT_EQ(ask("outer_position"), R"({"x":-5,"y":7})");
    EXPECT_EQ(ask("inner_size"), R"({"width":1320,"height":840})");
    EXPECT_EQ(ask("current_monitor"), "null");
    window.monitor = platform::MonitorInfo{"DELL U2720Q", {1920, 0}, {2560, 1440}, 2};
    EXPECT_EQ(ask("current_monitor"),
              R"({"name":"DELL U2720Q","position":{"x":1920,"y":0},)"
              R"("size":{"width":2560,"height":1440},"scaleFactor":2.0})");
    window.monitor->name.reset();
    // The key stays when the monitor has no name, with null as its value. Twelve characters are
    // exactly the length of {"name":null, and the rest was compared above.
    EXPECT_EQ(ask("current_monitor").substr(0, 12), R"({"name":null)");
    EXPECT_TRUE(window.asked.empty());

    // Window commands this shell does not serve are left to the caller.
    for (const char* other : {"maximize", "title", "available_monitors"})
        EXPECT_FALSE(window::answer_window_command(other, json::Value::object(), window).has_value()) << other;
}

}  // namespace
}  // namespace vrk
