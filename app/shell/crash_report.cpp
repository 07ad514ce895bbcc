/*
 * Turns a failure into a text, stamps it with time, thread and version, and leaves it as one JSON
 * object and one log line. record_fault describes the exception and passes the text to
 * write_crash_report, which builds the report and writes the marker before it touches the logger.
 * These steps allocate memory, so they serve ordinary code and std::terminate, not a signal
 * handler.
 */
#include "app/shell/crash_report.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/shell/app_version.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/secret_mask.hpp"
#include "core/json/writer.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"
#include "platform/private_files.hpp"
#include "platform/threads.hpp"

namespace vrk::shell {
namespace {

std::string backtrace_text() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    // One malloc'd block holds the pointers and the strings, so a single free releases both. It is
    // null when memory runs out, and each frame then prints as "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, n), &std::free);
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "  ";
        text += symbols ? symbols.get()[i] : "?";
        if (i + 1 < n) text += '\n';
    }
    return text;
}

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    // A name that cannot be demangled is returned as it came.
    return status == 0 && readable ? readable.get() : name;
}

}  // namespace

std::string crash_report_json(const CrashReport& report) {
    json::Writer w;
    w.begin_object()
        .field("at", report.at)
        .field("message", report.message)
        .field("thread", report.thread)
        .field("version", report.version)
        .end_object();
    return w.take();
}

CrashReport make_crash_report(std::string_view description) {
    // Masking comes first because a cut through a secret could leave a fragment that is no longer
    // recognised.
    const std::string masked = mask_secrets(description);
    return CrashReport{
        .at = static_cast<std::uint64_t>(time::unix_seconds_now()),
        .message = std::string(text::prefix_chars(masked, kCrashMessageChars)),
        .thread = platform::current_thread_label(),
        .version = std::string(kAppVersion),
    };
}

void write_crash_report(std::string_view description, const std::optional<std::filesystem::path>& logs) {
    const CrashReport report = make_crash_report(description);
    if (logs) platform::write_private_file(*logs / "crash.json", crash_report_json(report));
    auto logger = log::module_logger("vrk_lib");
    // The check spares the symbol lookup when errors are not logged. The line carries the whole
    // masked description, not the shortened one.
    if (logger->should_log(spdlog::level::err))
        logger->error("сбой {} в потоке «{}»: {}\n{}", kAppVersion, report.thread, mask_secrets(description),
                      backtrace_text());
}

void write_crash_report(std::string_view description) { write_crash_report(description, log_dir()); }

std::string fault_description(std::exception_ptr fault, std::string_view where) {
    std::string text(where);
    text += '\n';
    try {
        if (fault) std::rethrow_exception(fault);
        text += "неизвестный сбой";
    } catch (const std::exception& e) {
        text += demangled(typeid(e).name());
        text += ": ";
        text += e.what();
    } catch (...) {
        // Reached for thrown values outside std::exception: `throw 42` is described by its type,
        // "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        text += type ? "исключение " + demangled(type->name()) : std::string("неизвестное исключение");
    }
    return text;
}

void record_fault(std::exception_ptr fault, std::string_view where) { write_crash_report(fault_description(fault, where)); }

}  // namespace vrk::shell
