// A DNS server for tests: UDP on 127.0.0.1 with a port of the system's choice,
// answering TXT and MX questions from records the test gives it. Names it has
// no record for get NXDOMAIN; it can also be told to stay silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrk::test {

class DnsResponder {
public:
    DnsResponder();
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    std::uint16_t port() const { return port_; }

    // One TXT record made of these character-strings.
    void add_txt(const std::string& name, std::vector<std::string> strings);
    void add_mx(const std::string& name, std::uint16_t preference, const std::string& host);
    // Questions are read but never answered.
    void stay_silent() { silent_ = true; }

    // The names asked so far, lower-cased, without the final ".".
    std::vector<std::string> questions() const;

private:
    struct Record {
        std::uint16_t type = 0;
        std::vector<std::uint8_t> data;
    };
    void serve();
    std::vector<std::uint8_t> answer(const std::uint8_t* query, std::size_t size);

    int socket_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> silent_{false};
    mutable std::mutex mutex_;
    std::multimap<std::string, Record> records_;
    std::vector<std::string> questions_;
    std::thread thread_;
};

}  // namespace vrk::test
