// ProtoTask: one task in the minutes of a meeting: who does what, by when.
// Reading it is strict (a task without `what` is refused); the forgiving reading
// of a model's answer and the writing of minutes live with the minutes code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::json {
class RecordReader;
}

namespace vrk::meeting {

struct ProtoTask {
    static constexpr std::string_view kDecodingName = "ProtoTask";

    std::string who;  // as named in the participant list; empty when nobody was named
    std::string what;
    std::optional<std::string> due;  // "YYYY-MM-DD" as given; not checked here

    void read(json::RecordReader& r);
    bool operator==(const ProtoTask&) const = default;
};

}  // namespace vrk::meeting
