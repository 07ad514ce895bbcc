/*
 * Decides which log records reach a sink. The filter text becomes a list of directives through
 * LogFilter::parse, and init_log_filter falls back to the built-in list when that yields nothing.
 * filtered_sink wraps another sink; each record it gets goes through passes, which asks level_for
 * for the threshold of the logger's name. The wrapper only reads its filter while logging and
 * takes no lock of its own.
 */
#include "app/shell/log_filter.hpp"

#include <cstdlib>

#include "core/text/unicode.hpp"

namespace vrk::shell {
namespace {

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    const std::string lower = text::to_lower(text);
    if (lower == "trace") return spdlog::level::trace;
    if (lower == "debug") return spdlog::level::debug;
    if (lower == "info") return spdlog::level::info;
    if (lower == "warn") return spdlog::level::warn;
    if (lower == "error") return spdlog::level::err;
    return std::nullopt;
}

// The empty check turns away "=debug", whose name part is empty. Spaces inside a name are refused
// too, since the caller trims only the ends.
bool is_module_path(std::string_view module) {
    if (module.empty()) return false;
    for (char c : module)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// "a" encloses "a" itself and "a::…", never "ab".
bool encloses(std::string_view outer, std::string_view module) {
    // Something must follow the two colons: for "a", "a::b" has 4 characters and passes the test 4
    // > 3, while "a::" with 3 does not.
    return module == outer || (module.size() > outer.size() + 2 && module.starts_with(outer) &&
                               module.substr(outer.size(), 2) == "::");
}

class FilteredSink final : public spdlog::sinks::sink {
public:
    FilteredSink(std::shared_ptr<spdlog::sinks::sink> inner, LogFilter filter)
        : inner_(std::move(inner)), filter_(std::move(filter)) {}

    void log(const spdlog::details::log_msg& msg) override {
        if (filter_.passes(std::string_view(msg.logger_name.data(), msg.logger_name.size()), msg.level))
            inner_->log(msg);
    }
    void flush() override { inner_->flush(); }
    void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        inner_->set_formatter(std::move(formatter));
    }

private:
    std::shared_ptr<spdlog::sinks::sink> inner_;
    LogFilter filter_;
};

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    std::vector<LogDirective> directives;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view piece = text::trim(text.substr(0, comma));
        // The npos case needs its own branch: npos + 1 wraps to 0, so the same text would be taken
        // again and the loop would not end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) {
            auto level = parse_level(piece);
            // One unreadable entry rejects the whole text, good entries included, so
            // "info,imap=loud" leaves init_log_filter with the defaults.
            if (!level) return std::nullopt;
            directives.push_back({std::nullopt, *level});
            continue;
        }
        const std::string_view module = text::trim(piece.substr(0, equals));
        auto level = parse_level(text::trim(piece.substr(equals + 1)));
        if (!level || !is_module_path(module)) return std::nullopt;
        directives.push_back({std::string(module), *level});
    }
    // An empty variable would silence everything; it counts as not given.
    if (directives.empty()) return std::nullopt;
    return LogFilter(std::move(directives));
}

LogFilter LogFilter::defaults() {
    std::vector<LogDirective> directives{{std::nullopt, spdlog::level::info}};
    for (auto module : kChatLibraryModules) directives.push_back({std::string(module), spdlog::level::warn});
    return LogFilter(std::move(directives));
}

spdlog::level::level_enum LogFilter::level_for(std::string_view module) const {
    const LogDirective* best = nullptr;
    for (const auto& d : directives_) {
        if (d.module ? !encloses(*d.module, module) : false) continue;
        // Every named candidate here is the module or a prefix of it, so the longer name is the
        // nearer one. For "matrix::crypto::x", "matrix" weighs 7 and "matrix::crypto" 15; a bare
        // level weighs 0.
        const std::size_t weight = d.module ? d.module->size() + 1 : 0;
        const std::size_t best_weight = best ? (best->module ? best->module->size() + 1 : 0) : 0;
        // Of equally specific directives the last one written wins.
        if (!best || weight >= best_weight) best = &d;
    }
    return best ? best->level : spdlog::level::off;
}

bool LogFilter::passes(std::string_view module, spdlog::level::level_enum level) const {
    // Off is the highest level, so without the first test a record marked off would pass even
    // where level_for answers off.
    return level != spdlog::level::off && level >= level_for(module);
}

spdlog::level::level_enum LogFilter::lowest() const {
    // Starting from the highest level makes an empty list answer off; "info,imap=trace" answers
    // trace.
    auto lowest = spdlog::level::off;
    for (const auto& d : directives_)
        if (d.level < lowest) lowest = d.level;
    return lowest;
}

LogFilter init_log_filter() {
    const char* value = std::getenv(kLogFilterVariable);
    if (value && text::is_valid_utf8(value))
        if (auto filter = LogFilter::parse(value)) return *filter;
    return LogFilter::defaults();
}

std::shared_ptr<spdlog::sinks::sink> filtered_sink(std::shared_ptr<spdlog::sinks::sink> inner, LogFilter filter) {
    return std::make_shared<FilteredSink>(std::move(inner), std::move(filter));
}

}  // namespace vrk::shell
