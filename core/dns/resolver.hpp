// The DNS resolver of mail transport: TXT and MX questions through c-ares, one
// resolver per lookup so nothing (no cache either) outlives it. Which names
// to ask and what the answers mean belong to the callers in this folder.
#pragma once

#include <ares.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::dns {

struct NameServer {
    std::string address;  // an IPv4 or IPv6 literal
    std::uint16_t port = 53;
};

struct ResolverConfig {
    // Empty: the operating system's configuration (when it cannot be read, the
    // public servers 77.88.8.8 and 77.88.8.1). Tests name a loopback responder.
    std::vector<NameServer> servers;
    std::chrono::milliseconds query_timeout{3000};
    int attempts = 1;
};

struct MxRecord {
    std::uint16_t preference = 0;
    std::string host;  // as the answer writes it
};

class Resolver {
public:
    explicit Resolver(const ResolverConfig& config);
    ~Resolver();
    Resolver(Resolver&& other) noexcept;
    Resolver& operator=(Resolver&&) = delete;
    Resolver(const Resolver&) = delete;

    // The text of each TXT record of the answer (its character-strings joined,
    // read as UTF-8 with invalid bytes replaced). Empty when the resolver
    // failed, refused the name, found nothing or `deadline` passed. Blocking.
    std::vector<std::string> txt(std::string_view name, std::chrono::milliseconds deadline);

    // The MX records of the answer, in the answer's order; empty as for txt().
    std::vector<MxRecord> mx(std::string_view name, std::chrono::milliseconds deadline);

private:
    struct Answer;
    // Sends the question and runs the channel until it is answered or the deadline passes.
    bool ask(std::string_view name, int type, std::chrono::milliseconds deadline, Answer& answer);

    ares_channel channel_ = nullptr;
};

// A new resolver: the timeout of 3 seconds per query and one attempt unless
// the config says otherwise. Never fails: a resolver that could not be set up
// answers nothing.
Resolver dns_resolver(const ResolverConfig& config = {});

// The fully qualified form of a name: trailing dots removed, then one added,
// so that no search domain is ever appended.
std::string absolute_name(std::string_view name);

}  // namespace vrk::dns
