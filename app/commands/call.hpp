// One front-end call as the shell delivers it: the command's name, its
// arguments, the calling window's application and the reply through which the
// call is answered once. What a command does with it is the command's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/reply.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::shell {
class AppHandle;
}

namespace vrk::commands {

// What reaches the front end: the answer's JSON value, or the error, which is
// always a JSON string (the Russian sentence for the user).
struct Answer {
    bool ok = false;
    std::string json;
};

// The answer channel of one call. Answered at most once; a reply dropped
// unanswered (its task torn down while the application ends) answers with an
// error, so the front end never waits for nothing.
class CommandReply {
public:
    using Sink = std::function<void(Answer)>;

    explicit CommandReply(Sink sink) : sink_(std::move(sink)) {}
    CommandReply(CommandReply&& other) noexcept;
    CommandReply& operator=(CommandReply&& other) noexcept;
    CommandReply(const CommandReply&) = delete;
    ~CommandReply();

    // The value's JSON text, as encode_reply made it.
    void succeed_json(std::string json);
    template <Encodable T>
    void succeed(T value) {
        succeed_json(encode_reply(std::move(value)));
    }
    void fail(std::string_view error_text);

    // For the restart command only: the process is replaced, so no answer is due.
    void leave_unanswered() { settled_ = true; }

    bool settled() const { return settled_; }

private:
    void answer(Answer answer);

    Sink sink_;
    bool settled_ = false;
};

// The bytes of a call whose payload is raw bytes rather than a JSON object.
struct RawPayload {
    std::vector<std::uint8_t> bytes;
};

struct CommandCall {
    std::string name;
    std::variant<json::Value, RawPayload> args;
    CommandReply reply;
    shell::AppHandle* app = nullptr;
};

// The shell's answer for a name that is not in the command table.
std::string command_not_found_text(std::string_view name);

}  // namespace vrk::commands
