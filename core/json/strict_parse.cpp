#include "core/json/strict_parse.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <variant>
#include <vector>

namespace vrk::json {
namespace {

struct Refusal {
    std::string message;
};

// A character iterator that records how far the reader has taken the text, so
// a failure or a value found by the reader can be placed in it.
class TrackedChars {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChars() = default;
    TrackedChars(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    TrackedChars& operator++() {
        ++at_;
        if (at_ > *furthest_) *furthest_ = at_;
        return *this;
    }
    TrackedChars operator++(int) {
        TrackedChars before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChars& other) const { return at_ == other.at_; }

private:
    const char* at_ = nullptr;
    const char** furthest_ = nullptr;
};

// Parses `text` with `watch` as the reader's callback; `read` tells at any time
// how many bytes of the text the reader has taken.
template <class Watch>
Value parse_tracked(std::string_view text, const char*& furthest, Watch&& watch) {
    furthest = text.data();
    const TrackedChars begin(text.data(), &furthest);
    const TrackedChars end(text.data() + text.size(), &furthest);
    return Value::parse(begin, end, std::forward<Watch>(watch));
}

// " at line L column C" after the first `taken` bytes, counted as the reader
// counts them: the line feed itself is column 0 of the next line, and the end
// of the text read as one more character.
std::string place_after(std::string_view text, std::size_t taken) {
    std::size_t line = 1;
    std::size_t column = 0;
    const std::size_t inside = std::min(taken, text.size());
    for (std::size_t i = 0; i < inside; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    column += taken - inside;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The reader's message without its internal id ("[json.exception.parse_error.101]"),
// its own position words and the piece of input it quotes after "last read:",
// which may be long and may hold what should not be shown.
std::string reader_message(const Value::exception& e) {
    std::string message = e.what();
    if (auto close = message.find("] "); message.starts_with("[json.exception.") && close != std::string::npos)
        message.erase(0, close + 2);
    if (message.starts_with("parse error")) {
        if (auto colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
    }
    if (auto quoted = message.find("; last read: '"); quoted != std::string::npos) {
        auto expected = message.rfind("'; expected ");
        message = message.substr(0, quoted) +
                  (expected != std::string::npos && expected >= quoted ? message.substr(expected + 1) : "");
    }
    return message;
}

using Step = std::variant<std::string, std::size_t>;

// The keys and indexes that lead from `root` to `node`; false when it is not there.
bool find_path(const Value& root, const Value* node, std::vector<Step>& path) {
    if (&root == node) return true;
    if (root.is_object()) {
        for (auto it = root.begin(); it != root.end(); ++it) {
            path.emplace_back(it.key());
            if (find_path(it.value(), node, path)) return true;
            path.pop_back();
        }
    } else if (root.is_array()) {
        for (std::size_t i = 0; i < root.size(); ++i) {
            path.emplace_back(i);
            if (find_path(root[i], node, path)) return true;
            path.pop_back();
        }
    }
    return false;
}

struct Found {
    std::size_t taken;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
    const char* furthest = nullptr;
    try {
        return parse_tracked(text, furthest, watch);
    } catch (const Refusal& r) {
        return CoreError::json(r.message + place_after(text, static_cast<std::size_t>(furthest - text.data())));
    } catch (const Value::parse_error& e) {
        return CoreError::json(reader_message(e) + place_after(text, e.byte));
    } catch (const Value::exception& e) {
        return CoreError::json(reader_message(e) +
                               place_after(text, static_cast<std::size_t>(furthest - text.data())));
    }
}

std::string place_of_value(std::string_view text, const Value& root, const Value* node) {
    std::vector<Step> target;
    if (!find_path(root, node, target)) target.clear();

    // The text is read again, following the path of the value being read, until
    // the value at the target path is complete.
    struct Open {
        bool object;
        std::string key;
        std::size_t index = 0;
    };
    std::vector<Open> open;
    const char* furthest = nullptr;
    auto at_target = [&] {
        if (open.size() != target.size()) return false;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i].object ? target[i] != Step(open[i].key) : target[i] != Step(open[i].index)) return false;
        }
        return true;
    };
    auto finished = [&](bool number) {
        if (at_target()) {
            auto taken = static_cast<std::size_t>(furthest - text.data());
            // A number is known to end only once the character after it is read.
            if (number && taken > 0 && !is_digit(text[taken - 1])) --taken;
            throw Found{taken};
        }
        if (!open.empty() && !open.back().object) ++open.back().index;
    };
    auto watch = [&](int /*depth*/, Value::parse_event_t event, Value& parsed) -> bool {
        using E = Value::parse_event_t;
        switch (event) {
            case E::object_start: open.push_back({true, {}}); break;
            case E::array_start: open.push_back({false, {}}); break;
            case E::key: open.back().key = parsed.get_ref<const std::string&>(); break;
            case E::object_end:
            case E::array_end:
                open.pop_back();
                finished(false);
                break;
            case E::value: finished(parsed.is_number()); break;
        }
        return true;
    };
    try {
        (void)parse_tracked(text, furthest, watch);
    } catch (const Found& found) {
        return place_after(text, found.taken);
    } catch (const Value::exception&) {
    }
    return place_after(text, text.size());
}

}  // namespace vrk::json
