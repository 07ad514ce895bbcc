// Threads the way the runtime wants them: a name the crash report can show and
// a stack of a chosen size, which std::thread cannot give. Also how a thread is
// labelled in a crash report, readable even from a fatal-signal handler.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <pthread.h>

namespace vrk::platform {

class NamedThread {
public:
    // Starts `body` on a new thread called `name` (cut to the system's 15 bytes)
    // with a stack of `stack_bytes`. Failing to start is a fault: it throws.
    NamedThread(const std::string& name, std::size_t stack_bytes, std::function<void()> body);
    ~NamedThread();
    NamedThread(NamedThread&& other) noexcept;
    NamedThread& operator=(NamedThread&&) = delete;
    NamedThread(const NamedThread&) = delete;

    void join();

private:
    pthread_t handle_{};
    bool joinable_ = false;
};

// The calling thread as a crash report names it: "main" for the process's
// first thread, its own name when it was given one, "без имени" otherwise.
// Writes at most `capacity` - 1 bytes and a terminating zero; returns the length.
// Only async-signal-safe calls are made.
std::size_t current_thread_label(char* out, std::size_t capacity);
std::string current_thread_label();

}  // namespace vrk::platform
