#include "app/shell/crash_hooks.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/shell/app_version.hpp"
#include "app/shell/crash_report.hpp"
#include "platform/threads.hpp"

namespace vrk::shell {
namespace {

// Everything the signal handler needs is prepared here at installation: from
// the handler only async-signal-safe calls are made, and nothing is allocated.
constexpr std::size_t kPathBytes = 4096;
char g_crash_file[kPathBytes];
char g_crash_temp_prefix[kPathBytes];
bool g_have_logs = false;
int g_log_fd = STDERR_FILENO;
std::optional<std::filesystem::path> g_logs;

std::terminate_handler g_previous_terminate = nullptr;
// Set while std::terminate is being recorded, so that the abort it ends in does
// not replace its better description.
std::atomic<bool> g_terminating{false};

struct FatalSignal {
    int number;
    const char* name;
    struct sigaction previous;
};
FatalSignal g_signals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}}, {SIGFPE, "SIGFPE", {}},
    {SIGILL, "SIGILL", {}},   {SIGABRT, "SIGABRT", {}},
};

// A fixed buffer filled piece by piece; what does not fit is cut off.
template <std::size_t Capacity>
struct Buffer {
    char data[Capacity];
    std::size_t size = 0;
    void add(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n && size < sizeof data; ++i) data[size++] = s[i];
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void add_number(unsigned long long n) {
        char digits[24];
        std::size_t k = 0;
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (k > 0) add(&digits[--k], 1);
    }
    // As the inside of a JSON string.
    void add_json_text(const char* s) {
        static const char hex[] = "0123456789abcdef";
        for (; *s; ++s) {
            const auto c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\') {
                const char escaped[2] = {'\\', static_cast<char>(c)};
                add(escaped, 2);
            } else if (c < 0x20) {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                add(escaped, 6);
            } else {
                add(reinterpret_cast<const char*>(&c), 1);
            }
        }
    }
};

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void record_signal(const char* signal_name) {
    char thread[64];
    platform::current_thread_label(thread, sizeof thread);
    Buffer<128> text;
    text.add("аварийный сигнал ");
    text.add(signal_name);
    text.add("\0", 1);
    const char* message = text.data;

    if (g_have_logs) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        Buffer<1024> json;
        json.add("{\"at\":");
        json.add_number(now.tv_sec > 0 ? static_cast<unsigned long long>(now.tv_sec) : 0);
        json.add(",\"message\":\"");
        json.add_json_text(message);
        json.add("\",\"thread\":\"");
        json.add_json_text(thread);
        json.add("\",\"version\":\"");
        json.add(kAppVersion.data(), kAppVersion.size());
        json.add("\"}");

        Buffer<kPathBytes + 32> temp;
        temp.add(g_crash_temp_prefix);
        temp.add_number(static_cast<unsigned long long>(syscall(SYS_gettid)));
        temp.add("\0", 1);
        const int fd = ::open(temp.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            write_all(fd, json.data, json.size);
            ::close(fd);
            ::rename(temp.data, g_crash_file);
        }
    }

    Buffer<512> line;
    line.add("[vrk_lib] [error] сбой ");
    line.add(kAppVersion.data(), kAppVersion.size());
    line.add(" в потоке «");
    line.add(thread);
    line.add("»: ");
    line.add(message);
    line.add("\n");
    write_all(g_log_fd, line.data, line.size);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, g_log_fd);
}

void on_fatal_signal(int number) {
    for (auto& signal : g_signals) {
        if (signal.number != number) continue;
        if (!(number == SIGABRT && g_terminating.load())) record_signal(signal.name);
        // The earlier handler (by default the system's: end the process) gets
        // the same signal as soon as this one returns.
        ::sigaction(number, &signal.previous, nullptr);
        ::raise(number);
        return;
    }
}

void on_terminate() {
    if (!g_terminating.exchange(true))
        write_crash_report(fault_description(std::current_exception(), "std::terminate"), g_logs);
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

void copy_path(char* out, const std::string& text) {
    std::strncpy(out, text.c_str(), kPathBytes - 1);
    out[kPathBytes - 1] = '\0';
}

}  // namespace

void install_crash_hooks(const std::optional<std::filesystem::path>& logs,
                         const std::optional<std::filesystem::path>& log_file) {
    // Once per process: a second installation would take our own handlers for
    // the earlier ones and call them in a circle.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    g_logs = logs;
    g_have_logs = logs.has_value() && (*logs / "crash.json").string().size() + 32 < kPathBytes;
    if (g_have_logs) {
        copy_path(g_crash_file, (*logs / "crash.json").string());
        copy_path(g_crash_temp_prefix, (*logs / "crash.json.tmp-signal-").string());
    }
    if (log_file) {
        const int fd = ::open(log_file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) g_log_fd = fd;
    }
    // The first backtrace loads the unwinder, which allocates: do it now rather
    // than inside a signal handler.
    void* warm_up[4];
    ::backtrace(warm_up, 4);

    g_previous_terminate = std::set_terminate(on_terminate);
    prepare_thread_for_crash_reports();
    for (auto& signal : g_signals) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        ::sigaction(signal.number, &action, &signal.previous);
    }
}

void prepare_thread_for_crash_reports() {
    // Kept for the thread's life; a thread ends only with the process here.
    static thread_local std::unique_ptr<char[]> stack;
    if (stack) return;
    const std::size_t size = 64 * 1024;
    stack = std::make_unique<char[]>(size);
    stack_t alternate{};
    alternate.ss_sp = stack.get();
    alternate.ss_size = size;
    ::sigaltstack(&alternate, nullptr);
}

}  // namespace vrk::shell
