// A shell without a window: it drives the same dispatcher from lines of text,
// for integration tests, benchmarks and debugging. Each input line is one
// request, {"id":1,"cmd":"accounts","args":{}}; each answer is one line,
// {"id":1,"value":…} or {"id":1,"error":"…"}, in the order the answers come;
// events are lines of their own, {"event":"mail-updated","payload":1}. The end
// of the input ends the shell once every call has been answered.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command_table.hpp"
#include "app/shell/window_shell.hpp"

namespace vrk::shell {

enum class ServeEnd { InputEnded, Restart };

class LineShell final : public WindowShell {
public:
    explicit LineShell(std::ostream& out);

    // Reads requests until the input ends or the restart command asks for a
    // new start, then waits until every call sent so far has answered, so a
    // transcript holds an answer for each request before the restart.
    ServeEnd serve(const commands::CommandTable& table, AppHandle& app, std::istream& in);

    void deliver(std::string_view name, std::string_view payload) override;
    void restart() override;
    std::optional<std::string> install_update(const DownloadedUpdate& update) override;
    std::optional<std::string> open_link(const std::string& url) override;
    std::optional<std::string> notify(const std::string& title, const std::string& body) override;

private:
    void handle_line(const commands::CommandTable& table, AppHandle& app, std::string_view line);
    void write_line(const std::string& line);
    void call_answered();

    std::ostream& out_;
    std::mutex out_mu_;
    std::mutex pending_mu_;
    std::condition_variable pending_done_;
    std::size_t pending_ = 0;
    bool restart_asked_ = false;  // only the serving (main) thread touches it
};

struct HeadlessOptions {
    std::filesystem::path data_folder;  // holds vrk.sqlite; created when missing
};

// Opens the store in the data folder, builds the application's managed state
// and command table and serves them. The restart command starts the
// application again within the process, over the same input, so no request
// already sent is lost. Logs go to the standard error stream. The process's
// exit code: 0, or 1 when the store cannot be opened.
int run_headless_shell(const HeadlessOptions& options, std::istream& in, std::ostream& out);

}  // namespace vrk::shell
