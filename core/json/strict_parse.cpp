#include "core/json/strict_parse.hpp"

#include <set>
#include <string>
#include <vector>

namespace vrk::json {
namespace {

struct Refusal {
    std::string message;
};

}  // namespace

Result<Value> parse_strict(std::string_view text) {
    // One set of seen keys per open object, innermost last.
    std::vector<std::set<std::string>> open_objects;
    int open_containers = 0;
    auto watch = [&](int /*depth*/, Value::parse_event_t event, Value& parsed) -> bool {
        using E = Value::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start:
                if (++open_containers > kMaxNesting) throw Refusal{"recursion limit exceeded"};
                if (event == E::object_start) open_objects.emplace_back();
                break;
            case E::object_end:
                open_objects.pop_back();
                --open_containers;
                break;
            case E::array_end: --open_containers; break;
            case E::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                if (!open_objects.back().insert(key).second) throw Refusal{"duplicate field `" + key + "`"};
                break;
            }
            case E::value: break;
        }
        return true;
    };
    try {
        return Value::parse(text.begin(), text.end(), watch);
    } catch (const Refusal& r) {
        return CoreError::json(r.message);
    } catch (const Value::exception& e) {
        return CoreError::json(e.what());
    }
}

}  // namespace vrk::json
