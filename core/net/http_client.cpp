// How the multi interface meets Asio: libcurl names the sockets it wants
// watched and the one timer it needs; each socket is watched through a
// duplicate descriptor (closing ours never closes libcurl's), and every call
// into libcurl runs on the driver's strand. Body pieces travel to the waiting
// task through a queue; a queue that grows past a bound pauses the transfer
// until the reader catches up, so a slow reader never fills the memory.
#include "core/net/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "core/net/curl_transfer.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/text/ascii_case.hpp"

namespace vrk::net {
namespace asio = boost::asio;

namespace {

// Body bytes queued for the reader before the transfer is paused.
constexpr std::size_t kQueuedBodyLimit = 1024 * 1024;

using Doorbell = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
using Strand = asio::strand<asio::any_io_executor>;

// Line ends are taken off the back only, blanks off both ends. The line that closes a head becomes
// empty, which is how take_header recognises it.
std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

}  // namespace

// What the driver and the reader of one transfer share. The fields under `mu`
// are written by the driver's strand and read by the reader's task.
struct HttpTransfer {
    // Keeps the driver alive for as long as its transfer or the response made from it exists.
    std::shared_ptr<HttpDriver> driver;
    CurlTransfer easy;
    // libcurl keeps pointers to this list and the next, not copies, so they live here beside the
    // handle.
    CurlHeaders header_list;
    CurlHeaders connect_to;
    // libcurl writes here while the transfer runs, so the struct must not move; it is held by
    // shared_ptr throughout.
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    std::string url;

    std::mutex mu;
    bool head_done = false;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::deque<std::string> pieces;
    // The bytes in `pieces`: take_body adds to it, next_piece takes off.
    std::size_t queued = 0;
    // Set when take_body turns a piece away, cleared by next_piece once there is room; the driver
    // then resumes the transfer.
    bool paused = false;
    bool finished = false;
    // The first failure stays. The reader sees it only after the pieces queued before it.
    std::optional<CoreError> failure;
    std::unique_ptr<Doorbell> doorbell;  // rung after every change

    // The driver's strand only.
    bool in_multi = false;
    // The lines of the head being received, until its blank line closes it.
    std::vector<std::pair<std::string, std::string>> header_block;
    // The head of a redirect that libcurl may still follow: it becomes the
    // response only when no other head comes after it.
    std::optional<std::pair<int, std::vector<std::pair<std::string, std::string>>>> redirect_head;
    // When the server was last heard from, for watch_idle; a pause of our own counts as hearing
    // it.
    time::WaitClock::TimePoint last_heard{};
    asio::cancellation_signal stop_watch;

    // The channel holds one ring, and one that finds it full is dropped. Nothing is lost by that:
    // the reader looks at the shared state again after each wake, so one waiting ring stands for
    // any number of changes.
    void ring() { doorbell->try_send(boost::system::error_code{}); }

    // Makes a head the response's; the caller rings. Under `mu`.
    void take_head_locked(int code, std::vector<std::pair<std::string, std::string>> block) {
        status = code;
        headers = std::move(block);
        head_done = true;
    }
    // The head of a redirect that was not followed is the response after all.
    void settle_redirect_head() {
        // Called on the first body bytes and at the end of a transfer, the two signs that libcurl
        // is not following the redirect.
        if (!redirect_head) return;
        std::lock_guard lock(mu);
        if (!head_done) take_head_locked(redirect_head->first, std::move(redirect_head->second));
        redirect_head.reset();
    }
};

// Runs a client's transfers on one libcurl multi handle. libcurl says through on_socket and
// on_timer what it waits for; when that happens, the handlers report it with
// curl_multi_socket_action, inside which take_header and take_body fill the transfers. Each such
// call is followed by collect_finished, since any of them may have ended a transfer. A transfer
// enters by add and leaves by finish or abandon, whichever comes first.
struct HttpDriver : std::enable_shared_from_this<HttpDriver> {
    struct Watch {
        asio::posix::stream_descriptor descriptor;
        // Tells this watch from an earlier one on the same socket number, which the system gives
        // out again after a close.
        std::uint64_t id = 0;
        int wanted = 0;
        // Whether a wait of this direction is pending, so that arm does not start a second one.
        bool reading = false;
        bool writing = false;
    };

    HttpDriver(asio::any_io_executor executor, const HttpOptions& options)
        : strand(asio::make_strand(std::move(executor))), timer(strand), options(options) {
        init_curl_once();
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpDriver::on_socket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpDriver::on_timer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    ~HttpDriver() {
        // Nothing waits any more; libcurl must not call back into a half-gone driver.
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
        // libcurl wants the handles taken out before the multi handle is cleaned up; freeing them
        // is left to their transfers.
        for (auto& [easy, transfer] : transfers) curl_multi_remove_handle(multi, easy);
        curl_multi_cleanup(multi);
    }

    static int on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto* self = static_cast<HttpDriver*>(user);
        if (what == CURL_POLL_REMOVE) {
            // Destroying the descriptor cancels its waits; their handlers still run, find no watch
            // with their id and return.
            self->watches.erase(socket);
            return 0;
        }
        auto it = self->watches.find(socket);
        if (it == self->watches.end()) {
            const int copy = ::dup(socket);
            // Tells libcurl that the socket cannot be watched, which it treats as an error.
            if (copy < 0) return -1;
            auto watch = std::make_unique<Watch>(Watch{asio::posix::stream_descriptor(self->strand, copy)});
            watch->id = ++self->next_watch_id;
            it = self->watches.emplace(socket, std::move(watch)).first;
        }
        // The new wish replaces the old one. CURL_POLL_INOUT has the bits of both CURL_POLL_IN and
        // CURL_POLL_OUT, so arm can test each direction by itself.
        it->second->wanted = what;
        self->arm(socket, *it->second);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto* self = static_cast<HttpDriver*>(user);
        // A negative time is libcurl's way of asking for no timer.
        if (timeout_ms < 0) {
            self->timer.cancel();
            return 0;
        }
        // Setting a new time cancels the wait for the old one, so libcurl has the single timer it
        // expects. A time of 0 also goes through the timer, because libcurl must not be entered
        // again from inside its own callback.
        self->timer.expires_after(std::chrono::milliseconds(timeout_ms));
        self->timer.async_wait([self = self->shared_from_this()](boost::system::error_code error) {
            if (error) return;
            int running = 0;
            curl_multi_socket_action(self->multi, CURL_SOCKET_TIMEOUT, 0, &running);
            self->collect_finished();
        });
        return 0;
    }

    // Starts the waits that libcurl wants and that are not yet pending. An Asio wait fires once,
    // so its handler calls arm again after libcurl has dealt with the event.
    void arm(curl_socket_t socket, Watch& watch) {
        const auto wait = [&](asio::posix::descriptor_base::wait_type type, bool& busy, int flag) {
            busy = true;
            watch.descriptor.async_wait(
                type, [self = shared_from_this(), socket, id = watch.id, flag](boost::system::error_code error) {
                    auto it = self->watches.find(socket);
                    // The watch may be gone, or the socket number may belong to a new one; the
                    // handler then has nothing to report, and must not touch the flags of another
                    // watch.
                    if (it == self->watches.end() || it->second->id != id) return;
                    (flag == CURL_CSELECT_IN ? it->second->reading : it->second->writing) = false;
                    if (error) return;
                    int running = 0;
                    curl_multi_socket_action(self->multi, socket, flag, &running);
                    self->collect_finished();
                    // The call into libcurl may have run on_socket and removed or replaced the
                    // watch, so the earlier iterator is not used again. If on_socket has armed it
                    // already, the flags keep arm from doubling the wait.
                    it = self->watches.find(socket);
                    if (it != self->watches.end() && it->second->id == id) self->arm(socket, *it->second);
                });
        };
        if ((watch.wanted & CURL_POLL_IN) && !watch.reading)
            wait(asio::posix::descriptor_base::wait_read, watch.reading, CURL_CSELECT_IN);
        if ((watch.wanted & CURL_POLL_OUT) && !watch.writing)
            wait(asio::posix::descriptor_base::wait_write, watch.writing, CURL_CSELECT_OUT);
    }

    void collect_finished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = transfers.find(message->easy_handle);
            if (it == transfers.end()) continue;
            // The result is passed by value: finish removes the handle from the multi, and the
            // message does not outlast that.
            finish(it->second, message->data.result);
        }
    }

    void add(std::shared_ptr<HttpTransfer> transfer) {
        transfer->in_multi = true;
        transfer->last_heard = options.clock->now();
        // Entered before libcurl gets the handle, so that finish can end a transfer that libcurl
        // refuses in the same way as any other.
        transfers.emplace(transfer->easy.get(), transfer);
        if (curl_multi_add_handle(multi, transfer->easy.get()) != CURLM_OK) {
            finish(transfer, CURLE_FAILED_INIT);
            return;
        }
        // Without a limit no watcher runs. Its cancellation slot is bound to stop_watch, so that a
        // transfer that ends early also ends the watcher's sleep.
        if (options.idle_limit)
            asio::co_spawn(strand, watch_idle(transfer, *options.idle_limit),
                           asio::bind_cancellation_slot(transfer->stop_watch.slot(), asio::detached));
    }

    // Ends the transfer: with libcurl's result, or with `failure` already set.
    void finish(const std::shared_ptr<HttpTransfer>& transfer, CURLcode code) {
        // libcurl, the idle watcher and a dropped response may each want to end the same transfer;
        // the first one does and the later calls return here.
        if (!transfer->in_multi) return;
        transfer->in_multi = false;
        std::optional<CoreError> failure;
        if (code != CURLE_OK) {
            // The buffer holds the more exact text, but libcurl does not fill it for every error.
            std::string detail = transfer->error_buffer[0] ? std::string(transfer->error_buffer.data())
                                                           : std::string(curl_easy_strerror(code));
            NetworkFailure f{{"запрос к " + transfer->url + " не удался", detail}};
            curl_off_t connected = 0;
            curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONNECT_TIME_T, &connected);
            f.timed_out = code == CURLE_OPERATION_TIMEDOUT;
            // A timeout counts as a failed connection only when no connection was made: a connect
            // time of 0 sets both flags, one of 35000 microseconds sets timed_out alone.
            f.connect_failed = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                               code == CURLE_COULDNT_RESOLVE_PROXY ||
                               (code == CURLE_OPERATION_TIMEDOUT && connected == 0);
            failure = CoreError::network(std::move(f));
        }
        // After an error of libcurl's, such as too many redirects, the held head is not made the
        // response, and send answers with the error instead.
        if (code == CURLE_OK) transfer->settle_redirect_head();
        curl_multi_remove_handle(multi, transfer->easy.get());
        {
            std::lock_guard lock(transfer->mu);
            transfer->finished = true;
            // A failure set by watch_idle before it called finish is kept.
            if (failure && !transfer->failure) transfer->failure = std::move(failure);
        }
        transfer->ring();
        transfer->stop_watch.emit(asio::cancellation_type::all);
        // The erase comes last because `transfer` may refer to the map's own pointer, which is
        // gone after it.
        transfers.erase(transfer->easy.get());
        if (closing) close_if_idle();
    }

    // Like finish, but silent: the response was dropped, so there is no result to record and no
    // reader to wake.
    void abandon(const std::shared_ptr<HttpTransfer>& transfer) {
        if (!transfer->in_multi) return;
        transfer->in_multi = false;
        curl_multi_remove_handle(multi, transfer->easy.get());
        transfer->stop_watch.emit(asio::cancellation_type::all);
        transfers.erase(transfer->easy.get());
        if (closing) close_if_idle();
    }

    void resume(const std::shared_ptr<HttpTransfer>& transfer) {
        if (!transfer->in_multi) return;
        // The time spent paused is not the server's silence, so the idle count starts anew.
        transfer->last_heard = options.clock->now();
        // libcurl may hand over the held piece within this call, pausing again or ending the
        // transfer, hence the look for finished ones.
        curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
        collect_finished();
    }

    // Sleeps until the limit could first be reached and then only for what is left of it, instead
    // of setting a timer for each piece. With a limit of 30 s and the last bytes at 10 s, it wakes
    // at 30 s, finds 20 s of silence and sleeps 10 s more.
    asio::awaitable<void> watch_idle(std::shared_ptr<HttpTransfer> transfer, time::WaitClock::Duration limit) {
        auto span = limit;
        for (;;) {
            co_await options.clock->watch(span);
            // The transfer may have ended during the sleep.
            if (!transfer->in_multi) co_return;
            const auto now = options.clock->now();
            bool paused = false;
            {
                std::lock_guard lock(transfer->mu);
                paused = transfer->paused;
            }
            if (paused) transfer->last_heard = now;  // the reader is behind, not the server
            const auto silent = now - transfer->last_heard;
            if (silent < limit) {
                span = limit - silent;
                continue;
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
            NetworkFailure f{{"запрос к " + transfer->url + " не удался",
                              "сервер молчит дольше " + std::to_string(seconds) + " с"}};
            f.timed_out = true;
            {
                std::lock_guard lock(transfer->mu);
                // Set before finish, which is given CURLE_OK because libcurl itself has no error
                // to report.
                transfer->failure = CoreError::network(std::move(f));
            }
            finish(transfer, CURLE_OK);
            co_return;
        }
    }

    // Pending waits hold the driver by shared_ptr. Cancelling the timer and dropping the watches
    // ends them, and the driver can then be destroyed; while a transfer is left it must keep
    // running.
    void close_if_idle() {
        if (!transfers.empty()) return;
        timer.cancel();
        watches.clear();
    }

    Strand strand;
    asio::steady_timer timer;
    HttpOptions options;
    CURLM* multi = nullptr;
    std::map<curl_socket_t, std::unique_ptr<Watch>> watches;
    // Keyed by handle because that is how libcurl names a finished transfer; the pointer keeps the
    // transfer alive while libcurl works on it.
    std::map<CURL*, std::shared_ptr<HttpTransfer>> transfers;
    std::uint64_t next_watch_id = 0;
    // Set when the client is gone; the last transfer to leave then shuts the driver down.
    bool closing = false;
};

namespace {

// libcurl calls this once per line, the status line and the closing blank line included. Returning
// anything but the line's size would abort the transfer, so lines of no use are accepted too.
size_t take_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new head (after an interim answer or a followed redirect).
        transfer->header_block.clear();
        // A further head shows that the redirect was followed, so its own head is not the
        // response.
        transfer->redirect_head.reset();
        return n;
    }
    const std::string_view content = trim_line(line);
    if (content.empty()) {
        long code = 0;
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &code);
        if (code < 200) return n;  // an interim answer; the real head follows
        // libcurl follows a redirect only when the head names a Location; 304 says that the
        // reader's copy is still good and leads nowhere.
        const bool may_follow =
            transfer->driver->options.redirects > 0 && code >= 300 && code < 400 && code != 304 &&
            std::any_of(transfer->header_block.begin(), transfer->header_block.end(),
                        [](const auto& h) { return text::equal_ignoring_ascii_case(h.first, "Location"); });
        if (may_follow) {
            transfer->redirect_head.emplace(static_cast<int>(code), std::move(transfer->header_block));
            transfer->header_block.clear();
            return n;
        }
        {
            std::lock_guard lock(transfer->mu);
            transfer->take_head_locked(static_cast<int>(code), std::move(transfer->header_block));
        }
        transfer->header_block.clear();
        transfer->last_heard = transfer->driver->options.clock->now();
        transfer->ring();
        return n;
    }
    const auto colon = content.find(':');
    if (colon != std::string_view::npos)
        transfer->header_block.emplace_back(std::string(content.substr(0, colon)),
                                            std::string(trim_line(content.substr(colon + 1))));
    return n;
}

size_t take_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    transfer->settle_redirect_head();  // libcurl hands on no body of a redirect it follows
    {
        std::lock_guard lock(transfer->mu);
        // Tested before the piece is added, so the queue may pass the bound by one piece. A piece
        // turned away is not lost: libcurl keeps it and hands it over again after the resume.
        if (transfer->queued >= kQueuedBodyLimit) {
            transfer->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer->pieces.emplace_back(data, n);
        transfer->queued += n;
    }
    transfer->last_heard = transfer->driver->options.clock->now();
    transfer->ring();
    return n;
}

// The common form of this client's own errors; neither timed_out nor connect_failed is set.
CoreError send_failure(const std::string& url, std::string detail) {
    return CoreError::network(NetworkFailure{{"запрос к " + url + " не удался", std::move(detail)}});
}

// Whether the awaiting task was cancelled (the other side of a race ended first).
bool cancelled(const asio::cancellation_state& state) { return state.cancelled() != asio::cancellation_type::none; }

// Sets the transfer's options; a failure names what could not be set.
Status prepare(HttpTransfer& t, const HttpRequest& request, const HttpOptions& options) {
    CURL* easy = t.easy.get();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer.data());
    // Keeps libcurl from using signals, which would reach the whole process and not just this
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) != CURLE_OK)
        return send_failure(request.url, "адрес не подходит");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The method goes into the request line as it stands: only a token may.
    if (!is_http_method(request.method)) return send_failure(request.url, "недопустимый метод запроса");
    // A POST goes this way even without a body, with a length of 0. Other methods with a body also
    // use libcurl's POST machinery, and their name is put in below.
    if (request.method == "POST" || (request.method != "GET" && !request.body.empty())) {
        // The size must be set before the copy; libcurl would otherwise take the body to end at
        // its first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (options.redirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.redirects);
        // A redirect must not carry a password from a plain http server on
        // this computer onto the network in clear. libcurl itself keeps a
        // custom Authorization header from any host but the first.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Only a POST may turn into a GET on the way; libcurl would otherwise
        // send any other method on without its body (a bare PROPFIND asks for
        // every property, a bare REPORT is refused).
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // A line break in a name or value would begin a header of its own, and a colon in the name
        // would shift where the value starts.
        if (!is_header_value(value) || !is_header_value(name) || name.find(':') != std::string::npos)
            return send_failure(request.url, "недопустимое значение заголовка " + name);
        // libcurl sends a header with an empty value only when it is written "Name;"; "Name:"
        // would remove the header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");  // no wait for "100 Continue" before a body
    t.header_list.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
    // An empty proxy also keeps libcurl from taking one from the environment.
    if (!options.proxy.empty() || !options.proxy_from_environment)
        curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy.c_str());
    if (!options.proxy.empty() && !options.no_proxy.empty())
        curl_easy_setopt(easy, CURLOPT_NOPROXY, options.no_proxy.c_str());
    // Without this a proxy's answer to CONNECT would reach take_header and be taken for the
    // response's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    verify_with_our_roots(easy, options.extra_roots.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, take_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

    t.connect_to = route_transfer(easy, request.url);
    return {};
}

}  // namespace

bool is_header_value(std::string_view value) {
    // As unsigned char, the bytes of UTF-8 text lie above 0x7f and pass; as signed ones they would
    // be negative and fall under the first test.
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// An empty name fails, and so does one with a space or line break, which would change the rest of
// the request line.
bool is_http_method(std::string_view method) {
    if (method.empty()) return false;
    for (const char c : method) {
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!token) return false;
    }
    return true;
}

bool is_connect_failure(const CoreError& error) {
    // Null for an error of another kind, which then counts as no connect failure.
    const NetworkFailure* failure = error.network_failure();
    return failure && failure->connect_failed;
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = time::steady_clock();
}

HttpClient::~HttpClient() {
    std::shared_ptr<HttpDriver> driver;
    {
        std::lock_guard lock(driver_mutex_);
        driver = std::move(driver_);
    }
    if (!driver) return;
    // Responses may outlive the client, so the driver is only told to close. It does so at once
    // when idle, otherwise when its last transfer leaves; the captured pointer keeps it until
    // then.
    asio::post(driver->strand, [driver] {
        driver->closing = true;
        driver->close_if_idle();
    });
}

asio::awaitable<std::shared_ptr<HttpDriver>> HttpClient::driver() {
    auto executor = co_await asio::this_coro::executor;
    // Taken after the co_await, so the lock is not held while the coroutine is suspended.
    std::lock_guard lock(driver_mutex_);
    // Bound to the runtime of the first request; every later one shares it.
    if (!driver_) driver_ = std::make_shared<HttpDriver>(executor, options_);
    co_return driver_;
}

// Answers as soon as the response's head is there; the body is still on its way and is read
// through next_piece.
asio::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
    auto driver = co_await this->driver();
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->driver = driver;
    transfer->url = request.url;
    transfer->doorbell = std::make_unique<Doorbell>(co_await asio::this_coro::executor, 1);
    transfer->easy = new_curl_transfer();
    if (!transfer->easy) co_return send_failure(request.url, "libcurl не создал передачу");
    // Runs outside the strand, which is possible because the handle is not yet in the multi.
    if (auto prepared = prepare(*transfer, request, driver->options); !prepared) co_return std::move(prepared).error();

    HttpResponse response(transfer);  // from here on, dropping the wait abandons the transfer
    // The strand runs posted work in order, so an abandon from a dropped response comes after this
    // add.
    asio::post(driver->strand, [driver, transfer] { driver->add(transfer); });
    for (;;) {
        {
            std::lock_guard lock(transfer->mu);
            // A failure after the head is left for next_piece to report; the caller still gets the
            // status and headers.
            if (transfer->failure && !transfer->head_done) co_return *transfer->failure;
            if (transfer->head_done) {
                response.status_ = transfer->status;
                response.headers_ = transfer->headers;
                co_return std::move(response);
            }
            if (transfer->finished) co_return send_failure(request.url, "сервер закрыл соединение без ответа");
        }
        // as_tuple turns a cancelled wait into a value instead of an exception, so the check below
        // can answer with an error.
        co_await transfer->doorbell->async_receive(asio::as_tuple(asio::use_awaitable));
        // A caller that gave up on the request (a deadline of its own passed)
        // is not kept waiting for a server that may never answer.
        if (cancelled(co_await asio::this_coro::cancellation_state)) co_return send_failure(request.url, "запрос отменён");
    }
}

HttpResponse::HttpResponse(std::shared_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
// The moved-from response holds no transfer, so its destructor abandons nothing.
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;

HttpResponse::~HttpResponse() {
    if (!transfer_) return;
    auto driver = transfer_->driver;
    // After a body read to its end this does nothing, since finish has already taken the transfer
    // out.
    asio::post(driver->strand, [driver, transfer = std::move(transfer_)] { driver->abandon(transfer); });
}

// When a header occurs several times, the last one counts.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : headers_)
        if (text::equal_ignoring_ascii_case(key, name)) found = value;
    return found;
}

// Gives the queued pieces first and the failure or the end only after them, so what arrived before
// a break is still read. Nothing inside the result means the end of the body.
asio::awaitable<Result<std::optional<std::string>>> HttpResponse::next_piece() {
    auto& t = *transfer_;
    for (;;) {
        bool wake_driver = false;
        std::optional<std::string> piece;
        {
            std::lock_guard lock(t.mu);
            if (!t.pieces.empty()) {
                piece = std::move(t.pieces.front());
                t.pieces.pop_front();
                t.queued -= piece->size();
                // Room for a single byte is enough, because take_body checks the queue before it
                // adds. Clearing the flag here makes one resume follow each pause.
                if (t.paused && t.queued < kQueuedBodyLimit) {
                    t.paused = false;
                    wake_driver = true;
                }
            } else if (t.failure) {
                co_return *t.failure;
            } else if (t.finished) {
                co_return std::optional<std::string>{};
            }
        }
        if (wake_driver) {
            auto driver = t.driver;
            // Posted because libcurl may be entered only on the strand; this task goes on without
            // waiting for it.
            asio::post(driver->strand, [driver, transfer = transfer_] { driver->resume(transfer); });
        }
        if (piece) co_return std::move(piece);
        co_await t.doorbell->async_receive(asio::as_tuple(asio::use_awaitable));
        if (cancelled(co_await asio::this_coro::cancellation_state)) co_return send_failure(t.url, "запрос отменён");
    }
}

asio::awaitable<Result<std::string>> HttpResponse::read_all() {
    std::string body;
    for (;;) {
        auto piece = co_await next_piece();
        // What was read before the failure is dropped.
        if (!piece) co_return std::move(piece).error();
        if (!*piece) co_return body;
        body += **piece;
    }
}

std::uint64_t announced_length(const HttpResponse& response) {
    const auto header = response.header("Content-Length");
    // Nineteen digits make at most 9999999999999999999, which is below 2^64, so the sum cannot
    // overflow. A missing, longer or non-numeric value gives 0, the same as an announced empty
    // body.
    if (!header || header->empty() || header->size() > 19) return 0;
    std::uint64_t n = 0;
    for (const char c : *header) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

}  // namespace vrk::net
