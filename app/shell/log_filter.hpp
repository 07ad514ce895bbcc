// Which log records reach the log file: a level for every module and levels for
// single modules ("vrk_lib::commands", "imap" …); the most specific directive
// that matches a record's module decides. The environment variable VRK_LOG may
// replace the default filter entirely, written as a comma-separated list of a
// bare level and module=level entries ("debug", "info,imap=trace").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

namespace vrk::shell {

inline constexpr const char* kLogFilterVariable = "VRK_LOG";

// The chat client's modules (its base, main and cryptography modules), which
// log only warnings and errors by default.
inline constexpr std::string_view kChatLibraryModules[] = {"matrix", "matrix::base", "matrix::crypto"};

struct LogDirective {
    std::optional<std::string> module;  // none: every module
    spdlog::level::level_enum level = spdlog::level::info;
    bool operator==(const LogDirective&) const = default;
};

class LogFilter {
public:
    explicit LogFilter(std::vector<LogDirective> directives) : directives_(std::move(directives)) {}

    // Levels trace, debug, info, warn, error in any letter case; a directive is a
    // level or module=level. Nothing when any directive does not parse or when
    // there is none.
    static std::optional<LogFilter> parse(std::string_view text);

    // Info for every module, warn for the chat client's modules.
    static LogFilter defaults();

    // The level of the most specific directive for the module: the one naming
    // it or its nearest enclosing module ("a" encloses "a::b"), else the
    // directive for every module; with none at all, nothing passes.
    spdlog::level::level_enum level_for(std::string_view module) const;
    bool passes(std::string_view module, spdlog::level::level_enum level) const;

    // The lowest level any directive lets through: what loggers must at least
    // produce for the filter to see their records.
    spdlog::level::level_enum lowest() const;

    const std::vector<LogDirective>& directives() const { return directives_; }

private:
    std::vector<LogDirective> directives_;
};

// The filter from the environment when it is set, valid UTF-8 and every
// directive parses; the defaults otherwise (the reason is not reported).
LogFilter init_log_filter();

// A sink that passes to `inner` only the records the filter lets through,
// judged by the name of the logger that wrote them.
std::shared_ptr<spdlog::sinks::sink> filtered_sink(std::shared_ptr<spdlog::sinks::sink> inner, LogFilter filter);

}  // namespace vrk::shell
