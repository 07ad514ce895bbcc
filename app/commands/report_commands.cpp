#include "app/commands/report_commands.hpp"

#include <string>

#include "app/shell/problem_report.hpp"

namespace vrk::commands {
namespace {

// Not a coroutine: the report waits on servers and files, so it runs on the
// blocking pool.
Result<shell::ReportOutcome> report_send(shell::AppState& state, std::string comment, bool crash) {
    return shell::send_report(state, comment, crash);
}

}  // namespace

void register_report_commands(CommandTable& table) { table.async<"report_send", "comment", "crash">(report_send); }

}  // namespace vrk::commands
