#include "platform/threads.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vrk::platform {
namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* run(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // The kernel keeps 15 bytes of a name; a longer one would make the call fail.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

std::size_t copy_text(char* out, std::size_t capacity, const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0' && n + 1 < capacity) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

// The name of the process's first thread, which every thread inherits until it
// is given one of its own. Read from /proc with plain system calls.
std::size_t process_name(char* out, std::size_t capacity) {
    int fd = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = read(fd, out, capacity - 1);
    close(fd);
    if (n <= 0) return 0;
    std::size_t len = static_cast<std::size_t>(n);
    while (len > 0 && (out[len - 1] == '\n' || out[len - 1] == '\0')) --len;
    out[len] = '\0';
    return len;
}

}  // namespace

NamedThread::NamedThread(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    auto* start = new Start{name, std::move(body)};
    const int rc = pthread_create(&handle_, &attr, run, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        throw std::runtime_error("cannot start thread " + name + ": " + std::strerror(rc));
    }
    joinable_ = true;
}

NamedThread::NamedThread(NamedThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

NamedThread::~NamedThread() { join(); }

void NamedThread::join() {
    if (!joinable_) return;
    joinable_ = false;
    pthread_join(handle_, nullptr);
}

std::size_t current_thread_label(char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return copy_text(out, capacity, "main");
    char own[17] = {};
    char inherited[64] = {};
    if (prctl(PR_GET_NAME, own, 0, 0, 0) != 0 || own[0] == '\0') return copy_text(out, capacity, "без имени");
    const std::size_t inherited_len = process_name(inherited, sizeof inherited);
    // The kernel keeps the first 15 bytes of every name, so compare what it kept.
    if (inherited_len > 0 && std::strncmp(own, inherited, 15) == 0) return copy_text(out, capacity, "без имени");
    return copy_text(out, capacity, own);
}

std::string current_thread_label() {
    char label[64];
    const std::size_t n = current_thread_label(label, sizeof label);
    return std::string(label, n);
}

}  // namespace vrk::platform
