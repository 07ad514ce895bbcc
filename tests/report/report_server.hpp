// An organisation server of the tests' own on 127.0.0.1: it reads each POST
// (head and body by Content-Length), answers with what the test set and keeps
// what it was sent. One connection at a time, closed after each answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrk::test {

struct ReportRequest {
    std::string request_line;  // "POST /v1/report HTTP/1.1"
    std::string head;          // every header line, as sent
    std::string body;
    // The value of a header, matched without regard to case; "" when absent.
    std::string header(const std::string& name) const;
};

class ReportServer {
public:
    ReportServer(int status, std::string body);
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<ReportRequest> requests() const;

private:
    void serve();
    void answer(int client);

    int status_;
    std::string body_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // written to when the server stops
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    std::vector<ReportRequest> requests_;
    std::thread thread_;
};

// A loopback port nothing listens on (bound, then closed).
std::uint16_t closed_port();

}  // namespace vrk::test
