#include "app/window/command_bridge.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "app/commands/dispatcher.hpp"
#include "app/window/permission_list.hpp"
#include "app/window/window_config.hpp"
#include "core/json/writer.hpp"

namespace vrk::window {
namespace {

std::string error_text(std::string_view text) { return "0" + json::to_json_text(std::string(text)); }

bool same_token(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

std::string new_bridge_token() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the bridge token");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

CommandBridge::CommandBridge(const commands::CommandTable& table, shell::AppHandle& app, std::string token)
    : table_(table), app_(app), token_(std::move(token)) {}

void CommandBridge::receive(std::string_view message, platform::MessageReply reply) {
    auto request = json::parse_strict(message);
    const json::Value* token = nullptr;
    if (request && request->is_object()) {
        auto at = request->find("token");
        if (at != request->end() && at->is_string()) token = &*at;
    }
    // Checked before anything else is read: a foreign frame learns nothing.
    if (!token || !same_token(token->get_ref<const std::string&>(), token_))
        return reply(false, std::string(kForeignFrameText));

    auto cmd = request->find("cmd");
    if (cmd == request->end() || !cmd->is_string())
        return reply(true, error_text("запрос не разобран: нет имени команды (\"cmd\")"));
    std::string name = cmd->get<std::string>();
    auto args_at = request->find("args");
    json::Value args = args_at == request->end() || args_at->is_null() ? json::Value::object() : std::move(*args_at);

    if (is_shell_command(name)) return serve_shell_command(name, args, std::move(reply));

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
    if (!shell_command_admitted(name)) return reply(true, error_text(not_allowed_text(name)));
    if (name == "plugin:app|name") return reply(true, "1" + json::to_json_text(std::string(kProductName)));
    if (name == "plugin:app|version") return reply(true, "1" + json::to_json_text(std::string(kAppVersion)));
    if (name == "plugin:app|identifier") return reply(true, "1" + json::to_json_text(std::string(kAppIdentifier)));
    if (name == "plugin:opener|open_url") {
        auto url = args.is_object() ? args.find("url") : args.end();
        if (!args.is_object() || url == args.end() || !url->is_string())
            return reply(true, error_text("invalid args `url` for command `open_url`"));
        const std::string target = url->get<std::string>();
        if (!opener_url_admitted(target)) return reply(true, error_text("Not allowed to open url " + target));
        if (auto failure = app_.shell().open_link(target)) return reply(true, error_text(*failure));
        return reply(true, "1null");
    }
    // Admitted, but this shell has no such command of its own.
    reply(true, error_text(commands::command_not_found_text(name)));
}

}  // namespace vrk::window
