/*
 * Checks, routes and answers the page's calls. receive parses a message, compares its token, then
 * sends names recognised as shell commands to serve_shell_command and the rest to the command
 * table. The reply's flag is false just for a message refused over its token; a failed command
 * still replies with true, and its text starts with "0" instead of "1". The shell's commands are
 * answered before receive returns, while table commands may answer later.
 */
#include "app/window/command_bridge.hpp"

#include <openssl/crypto.h>

#include <optional>

#include "app/commands/dispatcher.hpp"
#include "app/window/permission_list.hpp"
#include "app/window/window_commands.hpp"
#include "app/window/window_config.hpp"
#include "core/json/writer.hpp"
#include "core/text/random_token.hpp"
#include "platform/data_folder.hpp"

namespace vrk::window {
namespace {

std::string error_text(std::string_view text) { return "0" + json::to_json_text(std::string(text)); }

constexpr std::string_view kWindowModule = "plugin:window|";

// A text argument of a notice: false when it is there but not a text; null
// and a missing key leave `out` empty.
bool read_text(const json::Value& args, const char* key, std::optional<std::string>& out) {
    if (!args.is_object()) return false;
    auto at = args.find(key);
    if (at == args.end() || at->is_null()) return true;
    if (!at->is_string()) return false;
    out = at->get<std::string>();
    return true;
}

// The length test comes first because the comparison reads given.size() bytes from both sides.
// CRYPTO_memcmp takes a time that does not depend on where the bytes differ, so a refusal does not
// reveal how much of a token matched.
bool same_token(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

std::string new_bridge_token() { return text::random_url_token(16); }

CommandBridge::CommandBridge(const commands::CommandTable& table, shell::AppHandle& app, std::string token)
    : table_(table), app_(app), token_(std::move(token)) {}

void CommandBridge::receive(std::string_view message, platform::MessageReply reply) {
    auto request = json::parse_strict(message);
    const json::Value* token = nullptr;
    // A message that does not parse, is not an object or has no text token leaves the pointer null
    // and gets the same refusal as a wrong token.
    if (request && request->is_object()) {
        auto at = request->find("token");
        if (at != request->end() && at->is_string()) token = &*at;
    }
    // Checked before anything else is read: a foreign frame learns nothing.
    if (!token || !same_token(token->get_ref<const std::string&>(), token_))
        return reply(false, std::string(kForeignFrameText));

    // The request is known to be an object from here on, since the token could not have been found
    // otherwise.
    auto cmd = request->find("cmd");
    if (cmd == request->end() || !cmd->is_string())
        return reply(true, error_text("запрос не разобран: нет имени команды (\"cmd\")"));
    std::string name = cmd->get<std::string>();
    auto args_at = request->find("args");
    // Missing and null arguments become an empty object; other values, even an array or a number,
    // pass through, so the receiver has to check the type itself.
    json::Value args = args_at == request->end() || args_at->is_null() ? json::Value::object() : std::move(*args_at);

    if (is_shell_command(name)) return serve_shell_command(name, args, std::move(reply));

    // The lambda holds its own copy of reply because the answer can arrive after receive has
    // returned. The application handle is lent by pointer and must outlive such calls.
    commands::CommandCall call{
        .name = std::move(name),
        .args = std::move(args),
        .reply = commands::CommandReply([reply](commands::Answer answer) {
            reply(true, (answer.ok ? "1" : "0") + answer.json);
        }),
        .app = &app_,
    };
    commands::serve_call(table_, std::move(call));
}

void CommandBridge::serve_shell_command(const std::string& name, const json::Value& args,
                                        platform::MessageReply reply) {
    // Admission is decided before the name is matched, so adding a branch below is not enough to
    // make a command available: the permission list must admit it too.
    if (!shell_command_admitted(name)) return reply(true, error_text(not_allowed_text(name)));
    if (name == "plugin:app|name") return reply(true, "1" + json::to_json_text(std::string(kProductName)));
    if (name == "plugin:app|version") return reply(true, "1" + json::to_json_text(std::string(kAppVersion)));
    if (name == "plugin:app|identifier")
        return reply(true, "1" + json::to_json_text(std::string(platform::kAppIdentifier)));
    if (name == "plugin:opener|open_url") {
        auto url = args.is_object() ? args.find("url") : args.end();
        if (!args.is_object() || url == args.end() || !url->is_string())
            return reply(true, error_text("invalid args `url` for command `open_url`"));
        const std::string target = url->get<std::string>();
        // The address is checked before the shell sees it. open_link returns a text on failure and
        // nothing on success, which becomes "1null", the success mark followed by JSON null.
        if (!opener_url_admitted(target)) return reply(true, error_text("Not allowed to open url " + target));
        if (auto failure = app_.shell().open_link(target)) return reply(true, error_text(*failure));
        return reply(true, "1null");
    }
    if (name.starts_with(kWindowModule)) {
        if (!window_) return reply(true, error_text("окно приложения ещё не открыто"));
        // The handler gets the name without its "plugin:window|" prefix. When it returns nothing,
        // no later branch matches and the call ends in the "not found" answer at the bottom.
        if (auto answer = answer_window_command(std::string_view(name).substr(kWindowModule.size()), args, *window_))
            return reply(true, (answer->ok ? "1" : "0") + answer->json);
    }
    if (name == "plugin:notification|notify") {
        std::optional<std::string> title, body;
        // A missing or null title passes read_text but leaves the optional empty, so it is refused
        // here along with an empty text and a value of another type. The body is looser: missing
        // or null becomes an empty text.
        if (!read_text(args, "title", title) || !title || title->empty())
            return reply(true,
                         error_text(commands::invalid_args_text("title", "notify", "expected a text that is not empty")));
        if (!read_text(args, "body", body))
            return reply(true, error_text(commands::invalid_args_text("body", "notify", "expected a text")));
        auto failure = app_.shell().notify(*title, body.value_or(""));
        return reply(true, failure ? error_text(*failure) : "1null");
    }
    // The desktop asks no permission for notifications.
    if (name == "plugin:notification|is_permission_granted") return reply(true, "1true");
    if (name == "plugin:notification|request_permission" || name == "plugin:notification|permission_state")
        return reply(true, "1\"granted\"");
    // This shell keeps no page-side resources to release.
    if (name == "plugin:resources|close") return reply(true, "1null");
    // Events reach the page through the bridge script's own listen; a listener
    // registered here would never hear anything, so it is refused rather than
    // answered as if it worked, and there is never one to remove.
    if (name == "plugin:event|unlisten") return reply(true, "1null");
    if (name == "plugin:event|listen")
        return reply(true, error_text("plugin:event|listen is not served here: events reach the page through "
                                      "window.__VRK__.listen"));
    // Admitted, but this shell has no such command of its own.
    reply(true, error_text(commands::command_not_found_text(name)));
}

}  // namespace vrk::window
