#include "app/shell/store_jobs.hpp"

#include <cstdio>

#include "app/shell/crash_report.hpp"
#include "app/shell/secret_mask.hpp"

namespace vrk::shell {
namespace {

// The message as it is quoted: quotes and backslashes behind a backslash, the
// usual control characters by their letters, the others by their code.
std::string quoted_message(std::string_view message) {
    std::string out = "\"";
    for (const char c : message) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char code[12];
                std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += code;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string job_fault_text(std::uint64_t job, std::exception_ptr fault) {
    std::string text = "task " + std::to_string(job) + " panicked";
    try {
        if (fault) std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        // The text reaches the window: a token in an exception's message must not.
        text += " with message " + quoted_message(mask_secrets(e.what()));
    } catch (...) {
    }
    return text;
}

CoreError job_failed(std::uint64_t job, std::exception_ptr fault) {
    record_fault(fault, "задача " + std::to_string(job));
    return CoreError::io(job_fault_text(job, fault));
}

}  // namespace vrk::shell
