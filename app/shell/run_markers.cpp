/*
 * Records in small JSON files how a run ended and reads that back at the next. begin_run_markers
 * turns a leftover run marker into the sign of an unclean end before writing its own, and
 * remove_running_marker at a clean end prevents that. crash_pending reads the result until
 * dismiss_crash_markers deletes it. The overloads without a folder use log_dir() and do nothing
 * when there is none.
 */
#include "app/shell/run_markers.hpp"

#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "app/shell/app_version.hpp"
#include "app/shell/log_folder.hpp"
#include "core/json/writer.hpp"
#include "platform/private_files.hpp"

namespace vrk::shell {
namespace {

// Parsing runs with exceptions off, so damaged or empty text gives a discarded value, which is
// treated like a file that cannot be opened.
std::optional<json::Value> read_marker(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto value = json::Value::parse(text.str(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string text_member(const json::Value& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A JSON integer within the signed 64-bit range as it is; anything else 0.
std::int64_t time_member(const json::Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    // is_number_integer is also true for unsigned values, so these are tested first;
    // 9223372036854775808, one above the signed maximum, gives 0 instead of wrapping to a negative
    // time.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                         : 0;
    }
    return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The error_code overload does not throw on a file system error, and a file that is already gone
// is no error.
void remove_quietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

void begin_run_markers(const std::filesystem::path& logs, std::int64_t started) {
    std::error_code ignored;
    // The rename has to precede the write below, which would otherwise replace the only trace of
    // the previous run's end. An older "unclean.json" is overwritten, so just the latest unclean
    // end is kept.
    if (std::filesystem::exists(logs / "running.json", ignored))
        std::filesystem::rename(logs / "running.json", logs / "unclean.json", ignored);
    json::Value marker = json::Value::object();
    marker["started"] = started;
    marker["version"] = std::string(kAppVersion);
    platform::write_private_file(logs / "running.json", json::to_json_text(marker));
}

void remove_running_marker() {
    if (auto logs = log_dir()) remove_running_marker(*logs);
}

void remove_running_marker(const std::filesystem::path& logs) { remove_quietly(logs / "running.json"); }

void dismiss_crash_markers() {
    if (auto logs = log_dir()) dismiss_crash_markers(*logs);
}

// Both must go: crash_pending falls back to "unclean.json", so deleting "crash.json" alone could
// bring up a second record.
void dismiss_crash_markers(const std::filesystem::path& logs) {
    remove_quietly(logs / "crash.json");
    remove_quietly(logs / "unclean.json");
}

void write_json(json::Writer& w, const CrashInfo& info) {
    w.begin_object()
        .field("kind", info.kind)
        .field("version", info.version)
        .field("at", info.at)
        .field("thread", info.thread)
        .field("message", info.message)
        .end_object();
}

std::optional<CrashInfo> crash_pending() {
    if (auto logs = log_dir()) return crash_pending(*logs);
    return std::nullopt;
}

std::optional<CrashInfo> crash_pending(const std::filesystem::path& logs) {
    if (auto crash = read_marker(logs / "crash.json")) {
        // The kind follows from which file was read, not from its content. JSON that is no object
        // still counts as a crash, with the other fields empty and the time 0.
        CrashInfo info{.kind = "crash"};
        if (crash->is_object()) {
            info.version = text_member(*crash, "version");
            info.at = time_member(*crash, "at");
            info.thread = text_member(*crash, "thread");
            info.message = text_member(*crash, "message");
        }
        return info;
    }
    auto unclean = read_marker(logs / "unclean.json");
    if (!unclean) return std::nullopt;
    CrashInfo info{.kind = "unclean"};
    if (unclean->is_object()) {
        info.version = text_member(*unclean, "version");
        // The time of an unclean end is not known, so "at" holds the start of that run; thread and
        // message stay empty.
        info.at = time_member(*unclean, "started");
    }
    return info;
}

}  // namespace vrk::shell
