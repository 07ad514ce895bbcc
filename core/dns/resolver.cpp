/*
 * Asks c-ares for TXT and MX records and makes its asynchronous channel look like a blocking call.
 * The public questions go through ask(), which sends the query, polls the channel's sockets until
 * the callback marks the answer done, and leaves the raw reply bytes for the caller to parse. A
 * null channel stands for a failed set-up and makes a question end at once without an answer. The
 * channel is owned by one Resolver and holds no pending query once ask() has returned.
 */
#include "core/dns/resolver.hpp"

#include <arpa/nameser.h>
#include <poll.h>

#include <fstream>
#include <mutex>

#include "core/text/unicode.hpp"

namespace vrk::dns {
namespace {

// Used only when the system's configuration cannot be read.
constexpr const char* kFallbackServers = "77.88.8.8:53,77.88.8.1:53";

// ares_library_init is not thread-safe, so call_once guards it against resolvers built at the same
// time on several threads.
void init_library_once() {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

bool system_config_readable() { return std::ifstream("/etc/resolv.conf").good(); }

std::string servers_csv(const std::vector<NameServer>& servers) {
    std::string csv;
    for (const auto& server : servers) {
        if (!csv.empty()) csv += ',';
        // A colon marks an IPv6 literal, which needs brackets to keep its own colons apart from
        // the port's: "::1" with port 5353 gives "[::1]:5353".
        const bool v6 = server.address.find(':') != std::string::npos;
        csv += v6 ? "[" + server.address + "]" : server.address;
        csv += ':' + std::to_string(server.port);
    }
    return csv;
}


}  // namespace

// Filled by the query callback. The bytes are copied because c-ares owns its buffer only for the
// length of the callback; the status stays "not found" until then.
struct Resolver::Answer {
    bool done = false;
    int status = ARES_ENOTFOUND;
    std::vector<unsigned char> bytes;
};

std::string absolute_name(std::string_view name) {
    while (name.ends_with('.')) name.remove_suffix(1);
    // An empty name becomes ".", the root.
    return std::string(name) + ".";
}

Resolver::Resolver(const ResolverConfig& config) {
    init_library_once();
    ares_options options{};
    options.timeout = static_cast<int>(config.query_timeout.count());
    options.tries = config.attempts;
    // c-ares reads only the option fields named in the mask, so a new option needs its flag here
    // too.
    if (ares_init_options(&channel_, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
        channel_ = nullptr;
        return;
    }
    int set = ARES_SUCCESS;
    if (!config.servers.empty()) set = ares_set_servers_ports_csv(channel_, servers_csv(config.servers).c_str());
    else if (!system_config_readable()) set = ares_set_servers_ports_csv(channel_, kFallbackServers);
    // A server list that c-ares refuses leaves the resolver without a channel rather than letting
    // it ask servers the config did not name.
    if (set != ARES_SUCCESS) {
        ares_destroy(channel_);
        channel_ = nullptr;
    }
}

Resolver::~Resolver() {
    if (channel_) ares_destroy(channel_);
}

// The source gives up its channel, otherwise both destructors would destroy it.
Resolver::Resolver(Resolver&& other) noexcept : channel_(other.channel_) { other.channel_ = nullptr; }

bool Resolver::ask(std::string_view name, int type, std::chrono::milliseconds deadline, Answer& answer) {
    if (!channel_) return false;
    const auto until = std::chrono::steady_clock::now() + deadline;
    const std::string query = absolute_name(name);
    // The callback can run before ares_query returns, for instance for a malformed name; the loop
    // below is then skipped. It writes through a pointer to the caller's Answer, so that object
    // must outlive the query.
    ares_query(
        channel_, query.c_str(), ns_c_in, type,
        [](void* arg, int status, int, unsigned char* bytes, int length) {
            auto* a = static_cast<Answer*>(arg);
            a->done = true;
            a->status = status;
            if (status == ARES_SUCCESS && bytes && length > 0) a->bytes.assign(bytes, bytes + length);
        },
        &answer);

    while (!answer.done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Without the cancel, c-ares would keep a pointer to an Answer that is gone after the
            // return.
            ares_cancel(channel_);  // runs the callback with ARES_ECANCELLED
            return false;
        }
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int mask = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> polled;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
            if (events) polled.push_back({sockets[i], events, 0});
        }
        // The rest of the deadline caps the wait: 2500 ms become 2 s and 500000 µs. ares_timeout
        // then picks the shorter of this and the next time-out of c-ares itself.
        timeval limit{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>((left.count() % 1000) * 1000)};
        timeval wait{};
        ares_timeout(channel_, &limit, &wait);
        // Rounded up, so that 1500 µs wait 2 ms and a remainder below a millisecond does not turn
        // the loop into a busy one.
        const int wait_ms = static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        const int ready = poll(polled.data(), polled.size(), wait_ms);
        if (ready <= 0) {
            ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets c-ares handle its time-outs
            continue;
        }
        for (const auto& p : polled) {
            // Errors and hang-ups count as readable, so that c-ares reads the socket and notices
            // the failure itself.
            const bool readable = p.revents & (POLLIN | POLLERR | POLLHUP);
            const bool writable = p.revents & POLLOUT;
            if (readable || writable) {
                ares_process_fd(channel_, readable ? p.fd : ARES_SOCKET_BAD, writable ? p.fd : ARES_SOCKET_BAD);
            }
        }
    }
    return answer.status == ARES_SUCCESS;
}

std::vector<std::string> Resolver::txt(std::string_view name, std::chrono::milliseconds deadline) {
    Answer answer;
    std::vector<std::string> texts;
    if (!ask(name, ns_t_txt, deadline, answer)) return texts;
    ares_txt_ext* records = nullptr;
    if (ares_parse_txt_reply_ext(answer.bytes.data(), static_cast<int>(answer.bytes.size()), &records) !=
        ARES_SUCCESS) {
        return texts;
    }
    for (ares_txt_ext* r = records; r; r = r->next) {
        // record_start marks the first character-string of a record; the following ones are
        // appended to it, so the strings "v=spf1 " and "-all" of one record give a single text.
        if (r->record_start || texts.empty()) texts.emplace_back();
        texts.back() += text::repair_utf8(std::string_view(reinterpret_cast<const char*>(r->txt), r->length));
    }
    ares_free_data(records);
    return texts;
}

std::vector<MxRecord> Resolver::mx(std::string_view name, std::chrono::milliseconds deadline) {
    Answer answer;
    std::vector<MxRecord> records;
    if (!ask(name, ns_t_mx, deadline, answer)) return records;
    ares_mx_reply* replies = nullptr;
    if (ares_parse_mx_reply(answer.bytes.data(), static_cast<int>(answer.bytes.size()), &replies) != ARES_SUCCESS) {
        return records;
    }
    // The records are copied out before the c-ares list is freed.
    for (ares_mx_reply* r = replies; r; r = r->next) records.push_back({r->priority, r->host ? r->host : ""});
    ares_free_data(replies);
    return records;
}

Resolver dns_resolver(const ResolverConfig& config) { return Resolver(config); }

}  // namespace vrk::dns
