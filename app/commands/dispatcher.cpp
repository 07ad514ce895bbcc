/*
 * Keeps the command table sorted by name, finds entries in it by binary search and hands calls to
 * them. serve_call goes through dispatch_command and find to the entry's run, which answers the
 * call or starts the task that will; an unknown name is answered in serve_call itself. The other
 * functions word the error answers.
 */
#include "app/commands/dispatcher.hpp"

#include <algorithm>
#include <stdexcept>

#include "app/shell/crash_report.hpp"

namespace vrk::commands {
namespace {

// The same bounds CommandName checks at build time. Widen both together, or a newly allowed name
// would register and still not be found.
constexpr std::size_t kShortestName = 3;
constexpr std::size_t kLongestName = 26;

bool name_before(const CommandEntry& entry, std::string_view name) { return entry.name < name; }

}  // namespace

// Takes the key first, while missing_key_text and bytes_payload_text take the command first;
// swapped arguments would compile.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string state_not_managed_text(std::string_view key, std::string_view command) {
    return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) + "`";
}

std::string command_fault_text(std::string_view command) {
    return "внутренний сбой: команда " + std::string(command) + " прервана, сведения записаны в журнал";
}

// Call it only inside a catch block, where std::current_exception holds the fault. The details go
// to the record, and the page gets just the general text.
void answer_fault(CommandReply& reply, std::string_view command) {
    shell::record_fault(std::current_exception(), "команда " + std::string(command));
    reply.fail(command_fault_text(command));
}

void CommandTable::add(CommandEntry entry) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), entry.name, name_before);
    if (at != entries_.end() && at->name == entry.name)
        throw std::logic_error("command registered twice: " + std::string(entry.name));
    entries_.insert(at, std::move(entry));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name, name_before);
    // The search may stop at a longer neighbour: "doc_edit" lands on "doc_edit_apply", so equality
    // decides. The pointer is good until the next add.
    return at != entries_.end() && at->name == name ? &*at : nullptr;
}

bool dispatch_command(const CommandTable& table, CommandCall& call) {
    const CommandEntry* entry = table.find(call.name);
    if (!entry) return false;
    // An asynchronous entry moves the call out, so callers must not use it after true is returned.
    entry->run(call);
    return true;
}

void serve_call(const CommandTable& table, CommandCall call) {
    if (!dispatch_command(table, call)) call.reply.fail(command_not_found_text(call.name));
}

}  // namespace vrk::commands
