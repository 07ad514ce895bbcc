#include "app/commands/shell_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/link_rule.hpp"
#include "app/commands/mailbox_settings.hpp"
#include "app/commands/provider_key.hpp"
#include "app/commands/staged_uploads.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/oauth_client_ids.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "app/shell/pending_update.hpp"
#include "app/shell/run_markers.hpp"
#include "core/json/writer.hpp"
#include "app/window/window_config.hpp"
#include "core/log/module_log.hpp"
#include "platform/mail_program.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

// Whether the application is the desktop's default mail program, and the
// name of the one that is.
struct MailHandlerStatus {
    bool supported = false;
    bool is_default = false;
    std::string current;
};

void write_json(json::Writer& w, const MailHandlerStatus& status) {
    w.begin_object()
        .field("supported", status.supported)
        .field("isDefault", status.is_default)
        .field("current", status.current)
        .end_object();
}

// The restart clears the run marker first, so the next start does not take this
// run for one that ended uncleanly; a downloaded update is installed on the way.
void app_restart(AppHandle& app, CommandReply reply) {
    shell::remove_running_marker();
    if (auto update = shell::pending_update().take()) {
        if (auto error = app.shell().install_update(*update)) {
            log::module_logger("vrk_lib")->warn("установщик обновления: {}", *error);
            reply.fail("не удалось запустить установщик: " + *error);
            return;
        }
    }
    reply.leave_unanswered();
    app.shell().restart();
}

std::optional<shell::CrashInfo> crash_pending() { return shell::crash_pending(); }

Status crash_dismiss() {
    shell::dismiss_crash_markers();
    return {};
}

std::string busy_detail_get(AppState& state) { return shell::busy_detail_mode(state); }

// Sharing busy times is on unless it was switched off.
bool busy_sharing_get(AppState& state) {
    auto value = state.store().get_setting("busy_share");
    return !(value && *value && **value == "0");
}

std::string support_address(AppState& state) { return shell::org_support_address(state); }

std::string own_desktop_id() { return std::string(window::kExecutableName) + ".desktop"; }

MailHandlerStatus mail_handler_status() {
    const auto state = platform::mail_program_state(own_desktop_id());
    return {state.supported, state.is_default, state.current};
}

MailHandlerStatus mail_default_status(AppHandle&) { return mail_handler_status(); }

// The desktop starts this same executable with the link. The answer is the
// change the desktop accepted, not a second reading: the toolkit sees its own
// new file only once its folder watch has noticed it.
Result<MailHandlerStatus> mail_set_default(AppHandle&) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return CoreError::io("путь к программе: " + error.message());
    if (auto failure = platform::make_default_mail_program(own_desktop_id(), std::string(window::kProductName),
                                                           executable.string()))
        return CoreError::io("почтовая программа по умолчанию не изменена: " + *failure);
    return MailHandlerStatus{true, true, std::string(window::kProductName)};
}

std::vector<shell::MailtoLink> mailto_take(AppState& state) { return state.take_mail_links(); }

bool oauth_available(AppState&, ProviderKey provider) {
    return shell::oauth_client_id_from_env(mail::mail_provider_name(provider.kind)).has_value();
}

bool history_all_get(AppState& state, std::string account_id) { return history_all_enabled(state, account_id); }

// The id is checked at once; the chunk is decoded and written on the blocking
// pool, and the call is answered from there.
void stage_chunk(StagedUploads& uploads, CommandReply reply, std::string id, std::string data) {
    if (!StagedUploads::is_transfer_id(id)) return reply.fail("неверный номер передачи");
    uploads.stage_later(std::move(id), std::move(data), std::move(reply));
}

// The page asks once at start and shows the notice when there is one. Not on
// the window's thread: the session bus may be slow to say nobody answers.
std::optional<std::string> vault_status() { return secrets::saved_passwords_notice(secrets::app_vault()); }

Status open_link(AppHandle& app, std::string url) {
    if (!is_openable_link(url)) return CoreError::auth("такие ссылки не открываем");
    if (auto error = app.shell().open_link(url)) return CoreError::io(*error);
    return {};
}

}  // namespace

void register_shell_commands(CommandTable& table) {
    table.sync<"app_restart">(app_restart);
    table.sync<"busy_detail_get">(busy_detail_get);
    table.sync<"busy_sharing_get">(busy_sharing_get);
    table.sync<"crash_dismiss">(crash_dismiss);
    table.sync<"crash_pending">(crash_pending);
    table.sync<"history_all_get", "accountId">(history_all_get);
    table.sync<"mail_default_status">(mail_default_status);
    table.sync<"mail_set_default">(mail_set_default);
    table.sync<"mailto_take">(mailto_take);
    table.sync<"oauth_available", "provider">(oauth_available);
    table.sync<"open_link", "url">(open_link);
    table.sync<"stage_chunk", "id", "data">(stage_chunk);
    table.sync<"support_address">(support_address);
    table.async<"vault_status">(vault_status);
}

}  // namespace vrk::commands
