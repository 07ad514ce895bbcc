// A loopback IMAP server over TLS that plays a hostile peer: it signs anyone
// in, lists one INBOX of a few small letters and answers like a real server,
// except for the one attack it is made with. It runs on a thread of its own and
// streams its huge answers from one small buffer, so that none of them is ever
// held here: what a test measures of this process's memory is the client's.
// Its certificate comes from a CA of its own, which the process trusts once
// the first such server is made.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vrk::test {

class HostileImapServer {
public:
    enum class Attack {
        None,           // an honest server
        DeepNesting,    // the FETCH answer carries a BODYSTRUCTURE nested 100,000 lists deep
        HugeLiterals,   // the FETCH answer is one response with four literals of `literal_bytes`
        HugeSearch,     // the SEARCH answer is one line of 16 MiB: "* SEARCH 1 1 1 …", 8 million values
        EndlessSearch,  // the SEARCH answer is lines of 100,000 values each, one after another without end
        UnaskedUids,    // the FETCH answer adds letters nobody asked for, and the asked ones again, forged
    };

    struct Setup {
        Attack attack = Attack::None;
        std::vector<std::uint32_t> uids{1, 2, 3};  // the INBOX's letters, "Letter <uid>" each
        std::size_t literal_bytes = 256u << 20;
    };

    explicit HostileImapServer(Setup setup);
    ~HostileImapServer();
    HostileImapServer(const HostileImapServer&) = delete;
    HostileImapServer& operator=(const HostileImapServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The bytes of attacks written so far, from the first line of one on: what
    // the client was sent before it stopped reading.
    std::uint64_t attack_bytes() const { return state_->attack_bytes.load(); }

    // The subject of the letter with this UID, as the honest answer carries it.
    static std::string subject_of(std::uint32_t uid);

    // What the server's thread shares with the test.
    struct State {
        Setup setup;
        std::atomic<std::uint64_t> attack_bytes{0};
    };

private:
    std::shared_ptr<State> state_;
    boost::asio::io_context io_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace vrk::test
