/*
 * Keeps the promise that a call is answered at most once: success and failure both pass through
 * answer(), which settles the reply before it calls the sink. Moving a reply carries that duty to
 * the new object.
 */
#include "app/commands/call.hpp"

#include <utility>

namespace vrk::commands {

// The source is marked as settled, so its destructor stays silent and the call is not answered
// with an error while the new reply is still alive.
CommandReply::CommandReply(CommandReply&& other) noexcept
    : sink_(std::move(other.sink_)), settled_(std::exchange(other.settled_, true)) {}

CommandReply& CommandReply::operator=(CommandReply&& other) noexcept {
    if (this != &other) {
        // The reply being overwritten still owes its own caller an answer, so it fails first,
        // before its sink is replaced.
        if (!settled_) fail("команда прервана без ответа — повторите действие");
        sink_ = std::move(other.sink_);
        settled_ = std::exchange(other.settled_, true);
    }
    return *this;
}

CommandReply::~CommandReply() {
    if (!settled_) fail("команда прервана без ответа — повторите действие");
}

void CommandReply::succeed_json(std::string json) { answer(Answer{true, std::move(json)}); }

void CommandReply::fail(std::string_view error_text) {
    // The text is written as a JSON string, so quotes and line breaks in it cannot spoil the
    // answer.
    std::string json;
    json::append_string(json, error_text);
    answer(Answer{false, std::move(json)});
}

void CommandReply::answer(Answer answer) {
    // The first answer wins and later ones are dropped. The flag is set before the sink runs, so a
    // sink that leads back here finds the reply settled.
    if (settled_) return;
    settled_ = true;
    if (sink_) sink_(std::move(answer));
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace vrk::commands
