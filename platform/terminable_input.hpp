// The input of a process that serves it line by line (the headless shell): a
// stream buffer over a file descriptor that ends at the input's end or as soon
// as SIGTERM or SIGINT arrives (a logout, a shutdown, Ctrl+C), so the reader
// finishes as it does at the input's end instead of the process ending on the
// spot. What ending means is the reader's business.
#pragma once

#include <streambuf>

namespace vrk::platform {

class TerminableInput final : public std::streambuf {
public:
    // Takes over SIGTERM and SIGINT for the rest of the process; one per process.
    explicit TerminableInput(int fd);
    TerminableInput(const TerminableInput&) = delete;
    TerminableInput& operator=(const TerminableInput&) = delete;

protected:
    int_type underflow() override;

private:
    int fd_;
    char buffer_[4096];
};

}  // namespace vrk::platform
