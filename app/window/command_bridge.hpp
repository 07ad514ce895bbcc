// The page's way to the back end: each message from the page is one call,
// {"token":…,"cmd":…,"args":{…}}, answered once with "1" + the answer's JSON
// or "0" + the error's JSON string. Only messages that carry the run's token
// are served: the token exists only in the bridge script of the top frame of
// the page's own origin, so frames of other origins (bot pages) are refused.
// The shell's own commands ("plugin:…") are answered here: the application's
// identity, the link opener, the window's commands, desktop notifications.
#pragma once

#include <string>
#include <string_view>

#include "app/commands/command_table.hpp"
#include "app/shell/app_handle.hpp"
#include "platform/window/desktop_window.hpp"
#include "platform/window/window_control.hpp"

namespace vrk::window {

// 128 bits from the system's random source, as base64url (22 characters).
std::string new_bridge_token();

inline constexpr std::string_view kForeignFrameText =
    "вызов отклонён: сообщение пришло не со страницы приложения";

class CommandBridge {
public:
    CommandBridge(const commands::CommandTable& table, shell::AppHandle& app, std::string token);

    // On the window's thread; synchronous commands answer before it returns,
    // the others from the runtime.
    void receive(std::string_view message, platform::MessageReply reply);

    const std::string& token() const { return token_; }

    // The window the window commands act on; until it is set they are refused.
    void set_window(platform::WindowControl* window) { window_ = window; }

private:
    void serve_shell_command(const std::string& name, const json::Value& args, platform::MessageReply reply);

    const commands::CommandTable& table_;
    shell::AppHandle& app_;
    std::string token_;
    platform::WindowControl* window_ = nullptr;
};

}  // namespace vrk::window
