/*
 * Answers DNS queries over a loopback UDP socket from one background thread. The add methods
 * encode records into wire format at once, so building a reply only copies bytes. Tests may add
 * records and read the questions while the thread serves; mutex_ guards both containers. The
 * thread sleeps in poll on the socket and on a pipe, and the destructor writes to the pipe to end
 * it.
 */
#include "tests/support/dns_responder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace vrk::test {
namespace {

constexpr std::uint16_t kTxt = 16;
constexpr std::uint16_t kMx = 15;

// The common key form for stored and asked names: "Example.COM." becomes "example.com". The cast
// matters because tolower is undefined for negative char values.
std::string normal(std::string name) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Network byte order, high byte first: 0xC00C is written as C0 0C.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

DnsResponder::DnsResponder() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::pipe(stop_pipe_) != 0)
        throw std::runtime_error("dns responder: cannot bind");
    // The address was bound with port 0, so the port the system chose has to be read back. The
    // thread starts after that, when everything it uses is ready.
    socklen_t len = sizeof addr;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The byte wakes a poll that has no timeout. The descriptors are closed after the join, since
// until then the thread may still be using them.
DnsResponder::~DnsResponder() {
    const char byte = 0;
    (void)!::write(stop_pipe_[1], &byte, 1);
    thread_.join();
    ::close(socket_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

// Each string is stored as a length byte and its bytes: "ab" and "c" become 02 61 62 01 63. A
// string may have at most 255 bytes to fit that length.
void DnsResponder::add_txt(const std::string& name, std::vector<std::string> strings) {
    Record r{kTxt, {}};
    for (const auto& s : strings) {
        r.data.push_back(static_cast<std::uint8_t>(s.size()));
        r.data.insert(r.data.end(), s.begin(), s.end());
    }
    std::lock_guard lock(mutex_);
    // A multimap keeps equal keys in insertion order, so several records of one name are answered
    // in the order they were added.
    records_.emplace(normal(name), std::move(r));
}

// The data is the preference and then the host as length-prefixed labels: "mx.Corp.ru" becomes 2
// mx 4 Corp 2 ru 0.
void DnsResponder::add_mx(const std::string& name, std::uint16_t preference, const std::string& host) {
    Record r{kMx, {}};
    put16(r.data, preference);
    // Written as given, letter case included, to show the reader lower-cases.
    std::size_t start = 0;
    std::string h = host;
    while (!h.empty() && h.back() == '.') h.pop_back();
    while (start < h.size()) {
        std::size_t dot = h.find('.', start);
        // The last label has no dot after it and runs to the end; start then passes the size and
        // the loop stops.
        if (dot == std::string::npos) dot = h.size();
        r.data.push_back(static_cast<std::uint8_t>(dot - start));
        r.data.insert(r.data.end(), h.begin() + static_cast<long>(start), h.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    r.data.push_back(0);
    std::lock_guard lock(mutex_);
    records_.emplace(normal(name), std::move(r));
}

std::vector<std::string> DnsResponder::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

void DnsResponder::serve() {
    std::uint8_t buffer[1500];
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        // The pipe is checked before the socket, so queries still waiting do not delay the
        // shutdown.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n =
            ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        // A DNS header has 12 bytes; anything shorter, and the -1 of a failed read, is skipped.
        if (n < 12) continue;
        // Called even when silent, because this is where the question is recorded.
        auto reply = answer(buffer, static_cast<std::size_t>(n));
        if (silent_ || reply.empty()) continue;
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
    }
}

std::vector<std::uint8_t> DnsResponder::answer(const std::uint8_t* query, std::size_t size) {
    // The question: labels from byte 12, then type and class.
    std::string name;
    std::size_t at = 12;
    while (at < size && query[at] != 0) {
        const std::size_t len = query[at];
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(query) + at + 1, len);
        at += len + 1;
    }
    at += 1;
    if (at + 4 > size) return {};
    const std::uint16_t type = static_cast<std::uint16_t>((query[at] << 8) | query[at + 1]);
    const std::size_t question_end = at + 4;
    name = normal(name);

    // These pointers are used after the lock is released. That holds because records are only ever
    // added, and inserting into a multimap does not move its other elements.
    std::vector<const Record*> matching;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        questions_.push_back(name);
        auto [first, last] = records_.equal_range(name);
        for (auto it = first; it != last; ++it) {
            // Set for a record of either type: a name with only MX records, asked for TXT, gets an
            // empty answer and not NXDOMAIN.
            known = true;
            if (it->second.type == type) matching.push_back(&it->second);
        }
    }

    // Copying the query's start carries over its id and question. Anything after the question is
    // dropped, which is why the authority and additional counts are zeroed below.
    std::vector<std::uint8_t> out(query, query + question_end);
    out[2] = 0x84 | (query[2] & 0x01);  // response, authoritative, recursion desired as asked
    out[3] = known ? 0x80 : 0x83;       // recursion available; NXDOMAIN for unknown names
    out[4] = 0;
    out[5] = 1;
    out[6] = 0;
    out[7] = static_cast<std::uint8_t>(matching.size());
    for (int i = 8; i < 12; ++i) out[i] = 0;
    for (const Record* r : matching) {
        // A compression pointer: the two top bits mark it, and the rest, 12, is the offset where
        // the question's name begins.
        put16(out, 0xC00C);  // the name of the question
        put16(out, r->type);
        put16(out, 1);
        // The time to live is a 32-bit field, written as two halves: 60 seconds.
        put16(out, 0);
        put16(out, 60);
        put16(out, static_cast<std::uint16_t>(r->data.size()));
        out.insert(out.end(), r->data.begin(), r->data.end());
    }
    return out;
}

}  // namespace vrk::test
