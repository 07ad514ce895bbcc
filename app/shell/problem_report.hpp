// The problem report: the version, the system, the user's comment, the pending
// crash record and the masked end of the log, posted to an organisation server
// of the user's, or saved as a text file for the user to mail to support when
// none takes it. The crash markers are cleared only once the report was sent
// or saved. The front end's dialog around it is not here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_state.hpp"
#include "app/shell/run_markers.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::shell {

inline constexpr std::string_view kNotConnectedReason = "приложение не подключено к серверу «Ворны»";

// What became of a report. Members that do not apply are empty, never absent.
struct ReportOutcome {
    bool sent = false;    // a server accepted it; otherwise it was saved as a file
    std::string id;       // the accepting server's report number, when it gave one as text
    std::string server;   // the base address of the accepting server
    std::string file;     // the saved file's full path
    std::string support;  // where the user can turn, in both cases
    std::string why;      // unsent: the last server's refusal, or that there was none to try
    bool operator==(const ReportOutcome&) const = default;
};

// Keys "sent", "id", "server", "file", "support", "why" in that order.
void write_json(json::Writer& w, const ReportOutcome& outcome);

// The folders a report is saved into and how a saved one is shown to the user;
// tests put their own in.
struct ReportPlaces {
    std::optional<std::filesystem::path> logs;       // the crash markers and the log live here
    std::optional<std::filesystem::path> downloads;  // the first choice for the file
    std::function<void(const std::filesystem::path&)> reveal;
};

// The Logs folder, the Downloads folder and the file manager.
ReportPlaces desktop_report_places();

// The body posted to the servers: app, comment (trimmed), crash ({} without a
// record), kind ("problem" or the record's kind), log, os, version.
json::Value report_body(std::string_view comment, const std::optional<CrashInfo>& crash, std::string os,
                        std::string log);

// Unix seconds as an RFC 3339 time in UTC ("2026-12-15T23:40:05+00:00"); the
// empty text for a year outside 0000–9999, which the format cannot write.
std::string rfc3339_utc(std::int64_t at);

// The saved file's text: heading, version, system, `when` (local
// "%d.%m.%Y %H:%M"), comment, the crash object as indented JSON or "—", and the
// log; lines end with a single line feed, and nothing follows the log.
std::string report_file_text(const json::Value& body, std::string_view when);

// Offers the report to every organisation server in turn, those of spaces
// first, each address once, until one accepts; else saves it into Downloads
// (the Logs folder without one) under a name of its own, never over an
// earlier file, and shows it. Fails only when it can be neither sent nor
// saved: "некуда сохранить отчёт" or "не удалось сохранить отчёт: …".
// Blocking (network and files): run it on the blocking pool.
Result<ReportOutcome> send_report(const AppState& state, std::string_view comment, bool crash,
                                  const ReportPlaces& places);
Result<ReportOutcome> send_report(const AppState& state, std::string_view comment, bool crash);

}  // namespace vrk::shell
