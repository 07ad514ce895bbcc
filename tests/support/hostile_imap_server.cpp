/*
 * Runs a small scripted IMAP server over TLS on one background thread and, as the setup's attack
 * says, replaces its search or fetch answer with one that is huge, endless, deeply nested or
 * forged. `accept` starts a `serve` coroutine for each connection, which reads a command, splits
 * it into words and picks the answer by name. Each write reports whether the client is still
 * there, and a false travels up through the answering functions until `serve` ends the session.
 * The setup and the count of attack bytes sit in a `State` that the server object and its
 * coroutines share.
 */
#include "tests/support/hostile_imap_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/net/trust_roots.hpp"
#include "core/text/ascii_case.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Stream = asio::ssl::stream<tcp::socket>;
using State = HostileImapServer::State;
using Attack = HostileImapServer::Attack;
// Errors come back as values instead of exceptions. A client that hangs up in the middle of an
// attack is an expected outcome here, and it ends the session by a plain return.
constexpr auto kTupled = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kNesting = 100000;
constexpr std::size_t kHugeSearchValues = 8000000;  // "1 " each: 16 MB, within the client's 16 MiB line
// About 200 KB a line, far below the client's line limit, so only the sum of the lines grows
// without end.
constexpr std::size_t kEndlessSearchLineValues = 100000;

// Made on first use and kept for the whole process, so all servers share one certificate and its
// CA is added to the trusted roots once. The CA uses the folder and the certificate comes from the
// CA, so the statics must stay in this order.
const ServerCertificate& hostile_certificate() {
    static TempDir folder;
    static TestCa ca(folder.path(), "Hostile IMAP CA", "hostile-imap");
    static ServerCertificate certificate = [] {
        if (!net::add_test_trust_anchor(ca.ca_pem())) throw std::runtime_error("the hostile server's CA cannot be trusted");
        return ca.issue_server("hostile-imap");
    }();
    return certificate;
}

// Several spaces in a row yield no empty words. Quoted strings are not respected: one with a space
// in it comes out as two words.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) out.emplace_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Reads the leading digits and ignores the rest, so "12+}" gives 12. Text without leading digits,
// or a number too large for 32 bits, gives 0.
std::uint32_t number(std::string_view text) {
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The folder's UIDs within a UID set such as "1:3,7".
std::vector<std::uint32_t> uids_in_set(std::string_view set, const std::vector<std::uint32_t>& folder) {
    std::vector<std::uint32_t> out;
    // Going through the folder rather than the set keeps the folder's order and names a UID once
    // even when ranges overlap. With "1:3,7" and a folder of 2, 5 and 7 the result is 2 and 7.
    for (const std::uint32_t uid : folder) {
        std::size_t at = 0;
        while (at <= set.size()) {
            const std::size_t end = std::min(set.find(',', at), set.size());
            const std::string_view range = set.substr(at, end - at);
            const std::size_t colon = range.find(':');
            const std::uint32_t low = number(range.substr(0, colon));
            const std::uint32_t high = colon == std::string_view::npos ? low : number(range.substr(colon + 1));
            // IMAP lets a range be written either way round, so "7:3" means the same as "3:7".
            if (uid >= std::min(low, high) && uid <= std::max(low, high)) {
                out.push_back(uid);
                break;
            }
            at = end + 1;
        }
    }
    return out;
}

std::string letter(std::uint32_t uid, const std::string& subject) {
    return "From: Robot <robot@hostile.test>\r\nTo: anna@example.org\r\nSubject: " + subject +
           "\r\nDate: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(uid) +
           "@hostile.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of letter " + std::to_string(uid) +
           ".\r\n";
}

// The literal's length is counted from the very bytes that follow, so even a forged letter is
// well-formed IMAP and only its content or UID gives it away.
std::string fetch_response(std::uint32_t sequence, std::uint32_t uid, const std::string& subject) {
    const std::string body = letter(uid, subject);
    return "* " + std::to_string(sequence) + " FETCH (UID " + std::to_string(uid) +
           " FLAGS () INTERNALDATE \"05-Mar-2026 10:00:00 +0000\" RFC822.SIZE " + std::to_string(body.size()) +
           " BODY[]<0> {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
}

// Finishes when everything is written or the connection fails. It keeps only a view of the bytes,
// so they must live until it is done; a temporary within the co_await expression does.
asio::awaitable<bool> send(Stream& stream, std::string_view bytes) {
    auto [error, written] = co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), kTupled);
    (void)written;
    co_return !error;
}

// Writes part of an attack, counted before it goes: once the client has seen
// it, the test must see it counted.
asio::awaitable<bool> send_attack(Stream& stream, State& state, std::string_view bytes) {
    // Bytes count even when the write then fails, so the total may be more than the client
    // received.
    state.attack_bytes += bytes.size();
    co_return co_await send(stream, bytes);
}

// Writes `count` bytes of the pattern repeated, a piece at a time; false once the client has gone.
asio::awaitable<bool> stream_repeated(Stream& stream, State& state, std::string_view pattern, std::uint64_t count) {
    // Holds only whole copies of the pattern, so that one piece continues the last without a
    // break. The pattern must not be empty or longer than `kPiece`, or the loops would not end.
    // `count` is in bytes: 200000 bytes of " 1" go out as three pieces of 65536 and a rest of
    // 3392.
    std::string piece;
    while (piece.size() + pattern.size() <= kPiece) piece += pattern;
    while (count > 0) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        if (!co_await send_attack(stream, state, std::string_view(piece).substr(0, size))) co_return false;
        count -= size;
    }
    co_return true;
}

asio::awaitable<bool> answer_search(Stream& stream, State& state, const std::string& tag,
                                    const std::vector<std::string>& criteria) {
    const Attack attack = state.setup.attack;
    if (attack == Attack::HugeSearch) {
        if (!co_await send_attack(stream, state, "* SEARCH")) co_return false;
        // Two bytes a value, so the line is 16,000,008 bytes long before its line end, just short
        // of 16 MiB (16,777,216).
        if (!co_await stream_repeated(stream, state, " 1", 2 * kHugeSearchValues)) co_return false;
        if (!co_await send(stream, "\r\n")) co_return false;
    } else if (attack == Attack::EndlessSearch) {
        // Ends only when a write fails or the server is stopped, so the client never sees the
        // tagged OK.
        for (;;) {
            if (!co_await send_attack(stream, state, "* SEARCH")) co_return false;
            if (!co_await stream_repeated(stream, state, " 1", 2 * kEndlessSearchLineValues)) co_return false;
            if (!co_await send(stream, "\r\n")) co_return false;
        }
    } else {
        std::string line = "* SEARCH";
        const std::string first = criteria.empty() ? "" : text::ascii_lower(criteria[0]);
        // These two criteria list the whole folder, whatever date follows "since"; any other
        // search finds nothing.
        const bool all = first == "all" || first == "since";
        if (all)
            for (const std::uint32_t uid : state.setup.uids) line += " " + std::to_string(uid);
        if (!co_await send(stream, line + "\r\n")) co_return false;
    }
    co_return co_await send(stream, tag + " OK Search completed\r\n");
}

asio::awaitable<bool> answer_fetch(Stream& stream, State& state, const std::string& tag, const std::string& set) {
    const auto& folder = state.setup.uids;
    const std::vector<std::uint32_t> asked = uids_in_set(set, folder);
    auto sequence = [&](std::uint32_t uid) {
        // Sequence numbers count from 1 in folder order: in a folder of 10, 20 and 30, UID 20 is
        // number 2.
        return static_cast<std::uint32_t>(std::find(folder.begin(), folder.end(), uid) - folder.begin() + 1);
    };
    // When the set matches no letter the attack is still sent, under UID 1.
    const std::uint32_t first = asked.empty() ? 1 : asked.front();
    switch (state.setup.attack) {
        // Opening and closing brackets balance, so the response is valid in form and only its
        // depth is extreme. It is a single line of a little over 200,000 bytes.
        case Attack::DeepNesting: {
            const std::string head = "* " + std::to_string(sequence(first)) + " FETCH (UID " + std::to_string(first) +
                                     " BODYSTRUCTURE ";
            if (!co_await send_attack(stream, state, head)) co_return false;
            if (!co_await stream_repeated(stream, state, "(", kNesting)) co_return false;
            if (!co_await send(stream, "\"text\"")) co_return false;
            if (!co_await stream_repeated(stream, state, ")", kNesting)) co_return false;
            if (!co_await send(stream, ")\r\n")) co_return false;
            break;
        }
        case Attack::HugeLiterals: {
            const std::string size = std::to_string(state.setup.literal_bytes);
            std::string item = "* " + std::to_string(sequence(first)) + " FETCH (UID " + std::to_string(first) +
                               " BODY[]<0> {" + size + "}\r\n";
            // Each pass sends the item prepared before it and then that item's literal, so BODY[]
            // goes first and BODY[3] last. The empty string only ends the loop. One FETCH response
            // thus carries four times `literal_bytes`, with every literal as long as announced.
            for (const char* next : {" BODY[1] {", " BODY[2] {", " BODY[3] {", ""}) {
                if (!co_await send_attack(stream, state, item)) co_return false;
                if (!co_await stream_repeated(stream, state, "x", state.setup.literal_bytes)) co_return false;
                item = *next ? std::string(next) + size + "}\r\n" : std::string();
            }
            if (!co_await send(stream, ")\r\n")) co_return false;
            break;
        }
        case Attack::UnaskedUids: {
            // Letters that are not in the folder, then each asked one twice: the copy a forgery.
            std::string answer;
            for (const std::uint32_t stranger : {9001u, 9002u}) answer += fetch_response(99, stranger, "Unasked");
            for (const std::uint32_t uid : asked) answer += fetch_response(sequence(uid), uid, HostileImapServer::subject_of(uid));
            // The forgeries come last, with the UID and sequence number of the real letters, so a
            // client that lets a later response replace an earlier one ends up with the subject
            // "Forged".
            for (const std::uint32_t uid : asked) answer += fetch_response(sequence(uid), uid, "Forged");
            if (!co_await send_attack(stream, state, answer)) co_return false;
            break;
        }
        // The search attacks come here as well and get honest letters. A set that matches nothing
        // gets just the tagged OK.
        default: {
            std::string answer;
            for (const std::uint32_t uid : asked) answer += fetch_response(sequence(uid), uid, HostileImapServer::subject_of(uid));
            if (!co_await send(stream, answer)) co_return false;
        }
    }
    co_return co_await send(stream, tag + " OK Fetch completed\r\n");
}

// One command line; a literal the client announces ("{n}" or "{n+}") is read
// into it, after inviting it when it is synchronising.
asio::awaitable<std::optional<std::string>> read_command(Stream& stream, std::string& buffer) {
    std::string command;
    for (;;) {
        // Bytes that arrive beyond the line stay in `buffer` for the next read, so a connection
        // must use the same buffer throughout. A line that does not end within 1 MiB counts as an
        // error and ends the session.
        auto [error, size] =
            co_await asio::async_read_until(stream, asio::dynamic_buffer(buffer, 1 << 20), "\r\n", kTupled);
        if (error) co_return std::nullopt;
        std::string line = buffer.substr(0, size - 2);
        buffer.erase(0, size);
        command += line;
        const std::size_t open = line.rfind('{');
        if (line.empty() || line.back() != '}' || open == std::string::npos) co_return command;
        // With "{12+}" the client sends its 12 bytes unasked; with "{12}" it waits for the "+"
        // line, and without one both sides would wait for each other.
        const bool waits = line[line.size() - 2] != '+';
        const std::size_t length = number(std::string_view(line).substr(open + 1));
        if (waits && !co_await send(stream, "+ go on\r\n")) co_return std::nullopt;
        // Some of the literal may have come with the line: of 12 bytes with 5 already here, only 7
        // are read, and they go behind those 5.
        if (buffer.size() < length) {
            const std::size_t missing = length - buffer.size();
            const std::size_t had = buffer.size();
            buffer.resize(length);
            auto [read_error, read] = co_await asio::async_read(stream, asio::buffer(buffer.data() + had, missing), kTupled);
            (void)read;
            if (read_error) co_return std::nullopt;
        }
        // The command goes on after a literal, so the loop reads another line. "a1 LOGIN {4}",
        // "anna" and " secret" become one string with the literal on a line of its own.
        command += "\r\n" + buffer.substr(0, length);
        buffer.erase(0, length);
    }
}

// Owns its stream and a share of the state, since it runs detached and nobody waits for its
// result.
asio::awaitable<void> serve(Stream stream, std::shared_ptr<State> state) {
    auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTupled);
    if (handshake_error) co_return;
    if (!co_await send(stream, "* OK [CAPABILITY IMAP4rev1 LITERAL+] Hostile IMAP ready\r\n")) co_return;
    std::string buffer;
    for (;;) {
        auto line = co_await read_command(stream, buffer);
        if (!line) co_return;
        const auto parts = words(*line);
        // A line without both a tag and a command name cannot get a tagged answer, so it gets an
        // untagged one and the session goes on.
        if (parts.size() < 2) {
            if (!co_await send(stream, "* BAD what?\r\n")) co_return;
            continue;
        }
        const std::string& tag = parts[0];
        std::string name = text::ascii_lower(parts[1]);
        std::vector<std::string> arguments(parts.begin() + 2, parts.end());
        // Joins the two words, so "UID FETCH 1:3 (FLAGS)" becomes "uid fetch" with "1:3" as its
        // first argument. A FETCH or SEARCH without UID falls through to the plain OK.
        if (name == "uid" && !arguments.empty()) {
            name += " " + text::ascii_lower(arguments.front());
            arguments.erase(arguments.begin());
        }
        bool sent = true;
        if (name == "capability") {
            sent = co_await send(stream, "* CAPABILITY IMAP4rev1 LITERAL+\r\n" + tag + " OK done\r\n");
        } else if (name == "list") {
            sent = co_await send(stream, "* LIST (\\HasNoChildren) \"/\" INBOX\r\n" + tag + " OK List completed\r\n");
        } else if (name == "select" || name == "examine") {
            const auto& uids = state->setup.uids;
            // One more than the largest UID, so the list need not be sorted: 3, 9 and 5 give 10.
            // The empty folder is handled apart because it has no largest element to read.
            const std::uint32_t next = uids.empty() ? 1 : *std::max_element(uids.begin(), uids.end()) + 1;
            sent = co_await send(stream, "* " + std::to_string(uids.size()) + " EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" +
                                             "* OK [UIDNEXT " + std::to_string(next) + "] ok\r\n" + tag +
                                             " OK [READ-WRITE] Select completed\r\n");
        } else if (name == "uid search") {
            sent = co_await answer_search(stream, *state, tag, arguments);
        } else if (name == "uid fetch" && !arguments.empty()) {
            sent = co_await answer_fetch(stream, *state, tag, arguments.front());
        } else if (name == "logout") {
            (void)co_await send(stream, "* BYE see you\r\n" + tag + " OK Logout completed\r\n");
            co_return;
        } else {
            sent = co_await send(stream, tag + " OK done\r\n");  // LOGIN among them: anyone may sign in
        }
        if (!sent) co_return;
    }
}

// Holds the acceptor and the TLS context by shared pointer, as the constructor that made them
// returns while this loop goes on. It ends when accepting fails.
asio::awaitable<void> accept(std::shared_ptr<tcp::acceptor> acceptor, std::shared_ptr<asio::ssl::context> tls,
                             std::shared_ptr<State> state) {
    for (;;) {
        auto [error, socket] = co_await acceptor->async_accept(kTupled);
        if (error) co_return;
        socket.set_option(tcp::no_delay(true));
        // The session runs on the acceptor's executor by itself, so the loop can take the next
        // client while this one is being served.
        asio::co_spawn(acceptor->get_executor(), serve(Stream(std::move(socket), *tls), state), asio::detached);
    }
}

}  // namespace

// Lets a test tell the real letters from those with the subject "Forged" or "Unasked".
std::string HostileImapServer::subject_of(std::uint32_t uid) { return "Letter " + std::to_string(uid); }

HostileImapServer::HostileImapServer(Setup setup) : state_(std::make_shared<State>()) {
    state_->setup = std::move(setup);
    const ServerCertificate& certificate = hostile_certificate();
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->use_certificate_chain(asio::buffer(certificate.cert_pem));
    tls->use_private_key(asio::buffer(certificate.key_pem), asio::ssl::context::pem);
    // Port 0 asks the system for a free one. The acceptor listens from here on, so clients can
    // connect as soon as the constructor returns.
    auto acceptor = std::make_shared<tcp::acceptor>(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = acceptor->local_endpoint().port();
    // Must come before the thread starts: with no work waiting, run() would return at once and
    // nothing would be served.
    asio::co_spawn(io_, accept(acceptor, tls, state_), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

HostileImapServer::~HostileImapServer() {
    // Makes run() return even when a session is in the middle of an endless answer. Coroutines
    // still suspended are not resumed; they are destroyed together with `io_`.
    io_.stop();
    thread_.join();
}

}  // namespace vrk::test
