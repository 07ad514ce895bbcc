// A loopback HTTP server whose answers a test writes as a function of the
// request: for the server behaviours a real Radicale never shows (redirects to
// other hosts, 404 on every path, bodies that are not XML or not UTF-8). One
// request per connection; every request is recorded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vrk::test {

struct SeenRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct ScriptedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hang_up = false;  // close the connection without a word instead
};

class ScriptedDavServer {
  public:
    using Script = std::function<ScriptedAnswer(const SeenRequest&)>;

    explicit ScriptedDavServer(Script script);
    ~ScriptedDavServer();
    ScriptedDavServer(const ScriptedDavServer&) = delete;
    ScriptedDavServer& operator=(const ScriptedDavServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string url() const;
    std::vector<SeenRequest> requests() const;

  private:
    void serve();
    void answer(int fd);

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::vector<SeenRequest> requests_;
    std::thread thread_;
};

}  // namespace vrk::test
