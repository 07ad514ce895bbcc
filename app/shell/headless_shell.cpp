#include "app/shell/headless_shell.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <chrono>
#include <memory>

#include "app/chats/chat_state.hpp"
#include "app/commands/command_list.hpp"
#include "app/semantic/semantic_index.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/staged_uploads.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/shell/log_filter.hpp"
#include "core/json/writer.hpp"
#include "core/log/module_log.hpp"
#include "platform/system_opener.hpp"

namespace vrk::shell {
namespace {

std::string answer_line(const std::string& id, const commands::Answer& answer) {
    return "{\"id\":" + id + (answer.ok ? ",\"value\":" : ",\"error\":") + answer.json + "}";
}

std::string error_line(const std::string& id, std::string_view text) {
    std::string line = "{\"id\":" + id + ",\"error\":";
    json::append_string(line, text);
    return line + "}";
}

}  // namespace

LineShell::LineShell(std::ostream& out) : out_(out) {}

ServeEnd LineShell::serve(const commands::CommandTable& table, AppHandle& app, std::istream& in) {
    // A stream tied to the output (std::cin is tied to std::cout) flushes it
    // before every read, outside the output's lock, while other threads write
    // answers: a line could go out twice. Each line is flushed as written anyway.
    in.tie(nullptr);
    std::string line;
    while (!restart_asked_ && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        handle_line(table, app, line);
    }
    std::unique_lock lock(pending_mu_);
    pending_done_.wait(lock, [&] { return pending_ == 0; });
    return restart_asked_ ? ServeEnd::Restart : ServeEnd::InputEnded;
}

void LineShell::handle_line(const commands::CommandTable& table, AppHandle& app, std::string_view line) {
    auto request = json::parse_strict(line);
    if (!request) return write_line(error_line("null", "запрос не разобран: " + request.error().detail()));
    if (!request->is_object()) return write_line(error_line("null", "запрос не разобран: ожидался объект JSON"));
    auto id_at = request->find("id");
    const std::string id = id_at == request->end() ? "null" : json::to_json_text(*id_at);
    auto cmd = request->find("cmd");
    if (cmd == request->end() || !cmd->is_string())
        return write_line(error_line(id, "запрос не разобран: нет имени команды (\"cmd\")"));
    auto args = request->find("args");

    {
        std::lock_guard lock(pending_mu_);
        ++pending_;
    }
    commands::CommandCall call{
        .name = cmd->get<std::string>(),
        .args = args == request->end() ? json::Value::object() : std::move(*args),
        .reply = commands::CommandReply([this, id](commands::Answer answer) {
            write_line(answer_line(id, answer));
            call_answered();
        }),
        .app = &app,
    };
    commands::serve_call(table, std::move(call));
}

void LineShell::call_answered() {
    std::lock_guard lock(pending_mu_);
    if (--pending_ == 0) pending_done_.notify_all();
}

void LineShell::write_line(const std::string& line) {
    std::lock_guard lock(out_mu_);
    out_ << line << '\n';
    out_.flush();
}

void LineShell::deliver(std::string_view name, std::string_view payload) {
    std::string line = "{\"event\":";
    json::append_string(line, name);
    line += ",\"payload\":";
    line += payload;
    write_line(line + "}");
}

void LineShell::restart() {
    // The restart command's own call is never answered, so it is not waited for.
    restart_asked_ = true;
    call_answered();
}

std::optional<std::string> LineShell::install_update(const DownloadedUpdate&) {
    return "в режиме без окна обновления не устанавливаются";
}

std::optional<std::string> LineShell::open_link(const std::string& url) { return platform::open_with_system(url); }

// Without a window there is no desktop to show a notice on; the caller gets the reason.
std::optional<std::string> LineShell::notify(const std::string&, const std::string&) {
    return "в режиме без окна уведомления не показываются";
}

int run_headless_shell(const HeadlessOptions& options, std::istream& in, std::ostream& out) {
    // Standard output carries the protocol, so every log line goes to standard error.
    auto stderr_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    const LogFilter filter = init_log_filter();
    auto logger = std::make_shared<spdlog::logger>("vrk", filtered_sink(stderr_sink, filter));
    logger->set_level(filter.lowest());
    spdlog::set_default_logger(logger);

    // A stream tied to the output flushes it before every read, on the reading
    // thread and outside the lock the answers are written under; answers
    // written meanwhile by other threads came out doubled or were lost.
    in.tie(nullptr);

    const commands::CommandTable table = commands::application_commands();
    for (;;) {
        auto store = open_application_store(options.data_folder);
        if (!store) {
            out << "{\"id\":null,\"error\":" << json::to_json_text(store.error().text()) << "}" << std::endl;
            return 1;
        }
        // Declared before the runtime, so that they outlive every task.
        LineShell shell(out);
        ManagedStates managed;
        ServeEnd end;
        {
            Runtime runtime;
            AppHandle app(runtime, managed, shell);
            managed.manage(std::make_shared<AppState>(std::move(*store)));
            // The chat commands answer here as in the window: where each mailbox's chats stand.
            if (auto chats = chats::ChatState::load(options.data_folder)) managed.manage(std::move(*chats));
            auto uploads = std::make_shared<commands::StagedUploads>(runtime.blocking_executor(),
                                                                     options.data_folder / "staged");
            managed.manage(uploads);
            // Search by meaning as in the window; its model is prepared only when asked.
            managed.manage(std::make_shared<semantic::SemanticIndex>(options.data_folder));
            boost::asio::co_spawn(
                runtime.executor(),
                commands::sweep_idle_uploads(uploads, commands::every(runtime.executor(), std::chrono::minutes(1))),
                boost::asio::detached);
            end = shell.serve(table, app, in);
            // The managed states outlive this runtime; chat clients bound to it go first.
            if (auto* chats = managed.find<chats::ChatState>()) chats->close_connections();
        }
        if (end == ServeEnd::InputEnded) return 0;
        log::module_logger("vrk_lib")->info("перезапуск в режиме без окна");
    }
}

}  // namespace vrk::shell
