/*
 * Asks the endpoints in order, one at a time, until one delivers a manifest, and compares its
 * version with the running one. Transport errors, statuses outside 2xx and oversized bodies move
 * on to the next endpoint. One time limit covers the whole round, so a slow first endpoint uses up
 * the time of those after it.
 */
#include "app/updater/update_check.hpp"

#include <chrono>

#include "app/updater/bounded_wait.hpp"
#include "core/log/module_log.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::updater {
namespace {

namespace asio = boost::asio;

// The user's message in check_for_update names this number of seconds too, so the two change
// together.
constexpr auto kCheckLimit = std::chrono::seconds(30);
// A manifest is a few kilobytes; anything far larger is not one.
constexpr std::size_t kManifestCap = 1 << 20;

// The manifest's text, or why it could not be had from this endpoint.
asio::awaitable<Result<std::string>> fetch_manifest(net::HttpClient& client, const std::string& url) {
    // Named, not a temporary: g++ 12 destroys a temporary argument of an awaited
    // coroutine twice when the wait is cancelled.
    net::HttpRequest request{.method = "GET", .url = url, .headers = {}, .body = {}};
    auto response = co_await client.send(std::move(request));
    if (!response) co_return std::move(response).error();
    if (response->status() < 200 || response->status() > 299)
        co_return CoreError::other(url + ": " + net::status_line(response->status()));
    std::string body;
    for (;;) {
        auto piece = co_await response->next_piece();
        if (!piece) co_return std::move(piece).error();
        // A piece has two layers: the outer one fails when reading breaks off, and an empty inner
        // one marks the end of the body.
        if (!*piece) break;
        body += **piece;
        if (body.size() > kManifestCap) co_return CoreError::other(url + ": описание выпуска слишком велико");
    }
    co_return body;
}

asio::awaitable<Result<std::optional<OfferedRelease>>> ask_endpoints(const Updater& updater, std::string running) {
    net::HttpClient client(updater.http);
    std::string failures;
    for (const auto& url : updater.endpoints) {
        auto manifest = co_await fetch_manifest(client, url);
        if (!manifest) {
            if (!failures.empty()) failures += "; ";
            failures += manifest.error().text();
            continue;
        }
        auto release = read_manifest(*manifest, this_platform());
        // A delivered manifest ends the search, even when it is invalid or offers nothing later;
        // the remaining endpoints are not asked.
        if (!release || !*release || !is_later_version((*release)->version, running))
            co_return std::optional<OfferedRelease>();
        co_return std::move(*release);
    }
    // The separate reasons go only to the log; the user gets one general message.
    log::module_logger("vrk_lib::updater")->warn("обновления: {}", failures);
    co_return CoreError::other("не удалось связаться с сервером обновлений");
}

}  // namespace

asio::awaitable<Result<std::optional<OfferedRelease>>> check_for_update(const Updater& updater, std::string running) {
    // The coroutine holds `updater` by reference, so the caller must keep it alive until the wait
    // is over; `running` is moved in.
    auto asking = ask_endpoints(updater, std::move(running));
    auto answer = co_await within(*updater.http.clock, kCheckLimit, std::move(asking));
    // An empty answer means the limit passed; failures from the endpoints arrive inside the
    // answer.
    if (!answer) co_return CoreError::other("сервер обновлений не ответил за 30 секунд");
    co_return std::move(*answer);
}

UpdateInfo update_info_from(const OfferedRelease& release, std::string_view running) {
    // The archive's address and signature are left out of what the front end gets.
    return UpdateInfo{.version = release.version, .current = std::string(running), .notes = release.notes,
                      .date = release.date};
}

void write_json(json::Writer& w, const UpdateInfo& info) {
    w.begin_object()
        .field("version", info.version)
        .field("current", info.current)
        .field("notes", info.notes)
        .field("date", info.date)
        .end_object();
}

}  // namespace vrk::updater
