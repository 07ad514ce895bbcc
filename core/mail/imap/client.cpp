#include "core/mail/imap/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

#include "core/log/module_log.hpp"

namespace vrk::mail::imap {
namespace {

namespace asio = boost::asio;
constexpr auto kTupled = asio::as_tuple(asio::use_awaitable);

// What a command without a sink may keep of its untagged responses. The most a
// real server sends such a command is one SEARCH answer of a very large folder
// (up to the parser's bound on values, within its 16 MiB line) or the LIST of
// some thousands of folders; a server that goes on past this is not answering
// but filling our memory.
constexpr std::size_t kKeptValues = ParserLimits{}.max_values;
constexpr std::size_t kKeptBytes = 32u << 20;

// The bounds of the next response of a command's answer: the command's own, and
// for a command that keeps its responses no more than is left of what it may keep.
ParserLimits next_bounds(ParserLimits bounds, bool keeps, HeldSize kept) {
    if (!keeps) return bounds;
    bounds.max_values = std::min(bounds.max_values, kKeptValues - std::min(kKeptValues, kept.values));
    bounds.max_response = std::min(bounds.max_response, kKeptBytes - std::min(kKeptBytes, kept.bytes));
    return bounds;
}

// Gives the parser back the connection's own bounds once a command's answer has
// been read, or abandoned.
class BoundsScope {
public:
    explicit BoundsScope(ResponseParser& parser) : parser_(parser), own_(parser.limits()) {}
    ~BoundsScope() { parser_.set_limits(own_); }
    BoundsScope(const BoundsScope&) = delete;
    BoundsScope& operator=(const BoundsScope&) = delete;

private:
    ResponseParser& parser_;
    ParserLimits own_;
};

std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool means_closed(const boost::system::error_code& error) {
    return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

Client::Client(std::shared_ptr<asio::ssl::context> tls, net::TlsStream stream, std::string peer)
    : tls_(std::move(tls)), stream_(std::move(stream)), peer_(std::move(peer)), log_(log::module_logger("imap")) {}

Client::~Client() { close(); }

bool Client::has_capability(std::string_view name) const { return capabilities_.contains(upper_case(name)); }

void Client::close() {
    if (!open_) return;
    open_ = false;
    boost::system::error_code ignored;
    stream_.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.lowest_layer().close(ignored);
}

Outcome<void> Client::spend(Failure failure) {
    close();
    // A server that said BYE and then closed explains itself better than "connection lost".
    if (!farewell_.empty() && (failure.kind == Failure::Kind::ConnectionLost || failure.kind == Failure::Kind::Io))
        return Failure{Failure::Kind::ConnectionLost, farewell_};
    return failure;
}

void Client::trace(std::string_view direction, std::string_view line) const {
    if (line.empty() || !log_->should_log(spdlog::level::trace)) return;
    log_->trace("{} {} {}", peer_, direction, line);
}

void Client::note_capabilities(const Response& response) {
    const std::vector<Value>* values = nullptr;
    std::vector<Value> tail;
    if (response.code == "CAPABILITY") {
        values = &response.code_values;
    } else if (response.kind == ResponseKind::Untagged && !response.data.empty() &&
               response.data.front().is_atom("CAPABILITY")) {
        tail.assign(response.data.begin() + 1, response.data.end());
        values = &tail;
    }
    if (!values) return;
    capabilities_.clear();
    for (const auto& value : *values)
        if (value.kind == Value::Kind::Atom) capabilities_.insert(upper_case(value.text));
}

LiteralMode Client::literal_mode() const {
    if (has_capability("LITERAL+")) return LiteralMode::NonSynchronising;
    if (has_capability("LITERAL-")) return LiteralMode::SmallNonSynchronising;
    return LiteralMode::Synchronising;
}

std::string Client::next_tag() { return "a" + std::to_string(++tag_counter_); }

asio::awaitable<Outcome<Response>> Client::read_response() {
    for (;;) {
        if (!open_) co_return Failure{Failure::Kind::ConnectionLost, farewell_};
        auto next = parser_.next();
        if (!next) co_return spend(std::move(next).failure()).failure();
        if (next->has_value()) {
            Response response = std::move(**next);
            trace("S:", response.trace);
            note_capabilities(response);
            if (response.kind == ResponseKind::Untagged && response.condition == Condition::Bye)
                farewell_ = response.written_text.empty() ? "BYE" : response.written_text;
            co_return response;
        }
        auto [error, size] = co_await stream_.async_read_some(asio::buffer(read_buffer_), kTupled);
        if (error) {
            co_return spend(means_closed(error) ? Failure::connection_lost() : Failure::io(error.message())).failure();
        }
        parser_.feed(std::string_view(read_buffer_.data(), size));
    }
}

asio::awaitable<Outcome<void>> Client::write_bytes(const std::string& bytes, std::string_view trace_line) {
    if (!open_) co_return Failure{Failure::Kind::ConnectionLost, farewell_};
    trace("C:", trace_line);
    auto [error, written] = co_await asio::async_write(stream_, asio::buffer(bytes), kTupled);
    (void)written;
    if (error) co_return spend(means_closed(error) ? Failure::connection_lost() : Failure::io(error.message()));
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<void>> Client::write_line(ContinuationLine line) {
    if (auto checked = check_sendable(line.bytes); !checked) co_return checked;
    co_return co_await write_bytes(line.bytes + "\r\n", line.trace);
}

asio::awaitable<Outcome<Reply>> Client::run(const Command& command, ContinuationAnswer answer, UntaggedSink sink,
                                            ParserLimits bounds) {
    const std::string tag = next_tag();
    auto chunks = lay_out(command, tag, literal_mode());
    if (!chunks) co_return std::move(chunks).failure();  // nothing was sent; the connection stays usable

    BoundsScope bounds_scope(parser_);
    Reply reply;
    HeldSize kept;
    // False when the reply has kept more than it may; the answer is then abandoned.
    auto take_untagged = [&](Response response) {
        if (sink) {
            sink(std::move(response));
            return true;
        }
        const HeldSize size = held_size(response);
        kept.values += size.values;
        kept.bytes += size.bytes;
        reply.untagged.push_back(std::move(response));
        return kept.values <= kKeptValues && kept.bytes <= kKeptBytes;
    };
    const Failure kept_too_much = Failure::parse("untagged responses too large");
    auto completion = [&](Response response) -> Outcome<Reply> {
        switch (response.condition) {
            case Condition::Ok:
                reply.completion = std::move(response);
                return std::move(reply);
            case Condition::No: return Failure::no(response.written_text);
            default: return Failure::bad(response.written_text);
        }
    };

    for (auto& chunk : *chunks) {
        if (auto written = co_await write_bytes(chunk.bytes, chunk.trace); !written)
            co_return std::move(written).failure();
        if (!chunk.awaits_continuation) continue;
        // A synchronising literal: the server must invite the bytes, or refuse the command.
        for (;;) {
            parser_.set_limits(next_bounds(bounds, !sink, kept));
            auto response = co_await read_response();
            if (!response) co_return std::move(response).failure();
            if (response->kind == ResponseKind::Continuation) break;
            if (response->kind == ResponseKind::Tagged) {
                if (response->tag == tag) co_return completion(std::move(*response));
                continue;  // a late completion of an earlier command
            }
            if (!take_untagged(std::move(*response))) co_return spend(kept_too_much).failure();
        }
    }

    for (;;) {
        parser_.set_limits(next_bounds(bounds, !sink, kept));
        auto response = co_await read_response();
        if (!response) co_return std::move(response).failure();
        switch (response->kind) {
            case ResponseKind::Untagged:
                if (!take_untagged(std::move(*response))) co_return spend(kept_too_much).failure();
                break;
            case ResponseKind::Tagged:
                if (response->tag == tag) co_return completion(std::move(*response));
                break;
            case ResponseKind::Continuation: {
                if (!answer) co_return spend(Failure::parse("unexpected continuation request")).failure();
                auto line = answer(*response);
                if (!line) co_return spend(std::move(line).failure()).failure();
                if (auto written = co_await write_line(std::move(*line)); !written)
                    co_return std::move(written).failure();
                break;
            }
        }
    }
}

}  // namespace vrk::mail::imap
