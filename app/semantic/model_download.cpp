/*
 * Takes search by meaning from nothing on disk to a running index: missing files are fetched one
 * after another over one HTTP client, the model is loaded in a blocking job, and its handle is put
 * into AppState, where the index builder looks for it. A flag in SemanticIndex admits one
 * preparation at a time. Files completed before a failed download stay, so the next try goes on
 * with those still missing. The start-up path runs the same routine and only logs its failure.
 */
#include "app/semantic/model_download.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "app/semantic/index_builder.hpp"
#include "app/semantic/semantic_index.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/events/progress_reporters.hpp"
#include "core/log/module_log.hpp"
#include "core/net/http_client.hpp"
#include "core/net/status_reason.hpp"
#include "core/semantic/embedding_model.hpp"

namespace vrk::semantic {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Progress at most this often, so a fast download does not flood the page.
constexpr auto kProgressPace = std::chrono::milliseconds(200);
// A download that stays silent this long is given up; the next try starts over.
constexpr auto kSilenceLimit = std::chrono::seconds(60);
// The model host sends its large files from another host by a redirect.
constexpr long kRedirects = 5;

auto logger() { return log::module_logger("vrk_lib::semantic"); }

// Lets a unique_ptr own the stream, so leaving the coroutine early still closes the file.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Takes the error number as a parameter because callers must save errno before their clean-up
// calls can change it.
CoreError write_failure(const fs::path& file, int error) {
    return CoreError::io("модель поиска: не записан файл " + file.filename().string() + ": " + std::strerror(error));
}

// Bytes over all files of one download, for the progress line: the total is
// unknown (0) as soon as one file comes without its length.
struct Received {
    // One object serves all files of a run, so `done` keeps growing from file to file. `total`
    // grows only when a file's response arrives: after files of 10 and 400 bytes have been
    // answered it is 410, whatever is still to come.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool total_known = true;
    std::uint64_t shown_total() const { return total_known ? total : 0; }
};

// One file into `target` through "<target>.part".
asio::awaitable<Status> fetch_file(net::HttpClient& client, const std::string& url, const fs::path& target,
                                   events::EventSink& sink, Received& received) {
    const std::string name = target.filename().string();
    net::HttpRequest request{.method = "GET", .url = url, .headers = {}, .body = {}};
    auto response = co_await client.send(std::move(request));
    if (!response) co_return CoreError::other("загрузка " + name + ": " + response.error().text());
    // Checked before the part file is opened, so the body of an error answer is never written to
    // disk.
    if (response->status() < 200 || response->status() > 299)
        co_return CoreError::other("загрузка " + name + ": " + net::status_line(response->status()));
    const auto announced = net::announced_length(*response);
    received.total += announced;
    // A length of 0 is taken as not announced. The flag is not set back, so later files with a
    // length do not bring back a total that would be too small.
    if (announced == 0) received.total_known = false;

    fs::path part = target;
    part += ".part";
    // Mode "wb" empties a part file left by an earlier try; nothing is resumed from it.
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(part.c_str(), "wb"));
    if (!out) co_return write_failure(part, errno);
    auto report = events::semantic_progress_reporter(sink, "download");
    // Counting starts here, so a file that arrives within 200 ms gives no report from the loop,
    // only the one after it.
    auto last = std::chrono::steady_clock::now();
    std::error_code ignored;
    for (;;) {
        auto piece = co_await response->next_piece();
        if (!piece) {
            // Closed first, then removed, so that nothing buffered is still to be written when the
            // file goes.
            out.reset();
            fs::remove(part, ignored);
            co_return CoreError::other("загрузка " + name + ": " + piece.error().text());
        }
        // A piece without a value marks the end of the body, unlike the error handled above.
        if (!*piece) break;
        if (std::fwrite((*piece)->data(), 1, (*piece)->size(), out.get()) != (*piece)->size()) {
            // Saved at once: closing and removing the file below may overwrite errno.
            const int error = errno;
            out.reset();
            fs::remove(part, ignored);
            co_return write_failure(part, error);
        }
        received.done += (*piece)->size();
        if (const auto now = std::chrono::steady_clock::now(); now - last >= kProgressPace) {
            last = now;
            report(received.done, received.shown_total());
        }
    }
    // A full disk may show only when the buffered rest is written.
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0) {
        // If the flush failed, `out` still owns the stream and closes it on return. If the close
        // failed, release() had already given the stream up, so it is not closed twice.
        const int error = errno;
        fs::remove(part, ignored);
        co_return write_failure(part, error);
    }
    // Sent whatever the pace, so the last bytes of the file are always reported.
    report(received.done, received.shown_total());
    std::error_code moved;
    // Comes after the close, so the final name appears only once the whole content has been handed
    // over. That name is what later runs take as proof that the file is there.
    fs::rename(part, target, moved);
    if (moved) co_return CoreError::io("модель поиска: файл " + name + " не сохранён: " + moved.message());
    co_return Status{};
}

asio::awaitable<Status> fetch_missing_files(const SemanticIndex& index, events::EventSink& sink) {
    const fs::path dir = embedding_model_dir(index.data_folder());
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) co_return CoreError::io("модель поиска: папка " + dir.string() + " не создана: " + error.message());
    net::HttpClient client(net::HttpOptions{.idle_limit = kSilenceLimit, .redirects = kRedirects});
    Received received;
    for (const auto name : kEmbeddingModelFiles) {
        const fs::path target = dir / name;
        // Only presence is tested, not content; a damaged file is noticed when the model is
        // loaded. A test that fails with an error counts as missing, and the file is fetched.
        if (fs::is_regular_file(target, error)) continue;
        const std::string url = index.source() + std::string(name);
        auto fetched = co_await fetch_file(client, url, target, sink, received);
        // The first failure ends the run; the remaining files wait for the next try.
        if (!fetched) co_return fetched;
    }
    co_return Status{};
}

void forget_files(const SemanticIndex& index) {
    std::error_code ignored;
    for (const auto name : kEmbeddingModelFiles) fs::remove(embedding_model_dir(index.data_folder()) / name, ignored);
}

// Gives the preparation back on every way out.
struct Preparing {
    // Create this only after begin_preparing() has answered true; otherwise its destructor would
    // clear the flag of another preparation that is still running.
    SemanticIndex& index;
    ~Preparing() { index.end_preparing(); }
};

}  // namespace

asio::awaitable<Status> download_embedding_model(shell::AppHandle app) {
    auto* index = app.managed().find<SemanticIndex>();
    auto* state = app.managed().find<shell::AppState>();
    if (!index || !state) co_return CoreError::other("поиск по смыслу в этом запуске недоступен");
    if (!index->begin_preparing()) co_return CoreError::other("модель поиска уже готовится — подождите");
    Preparing preparing{*index};
    // With a model already loaded, the files and the load are skipped, but "ready" is still
    // reported and the builder is still asked to start.
    if (!state->embedding_model()) {
        if (auto fetched = co_await fetch_missing_files(*index, app.events()); !fetched) co_return fetched;
        // Named, not a temporary: g++ 12 destroys a lambda with captures that is
        // an awaited coroutine's temporary argument twice.
        auto load = [folder = index->data_folder()] { return load_embedding_model(folder); };
        auto loaded = co_await shell::run_blocking(app.runtime(), std::move(load));
        // All the model's files are removed, not just one, because the load error is not used to
        // tell which is at fault.
        if (!loaded) {
            // Files that do not load stay broken; fetched again, they may not be.
            forget_files(*index);
            co_return std::move(loaded).error();
        }
        // Must come before the builder starts: a pass that finds no model ends with an error, and
        // the next one follows only after the idle wait.
        state->put_embedding_model(std::move(*loaded));
    }
    json::Value ready = json::Value::object();
    ready["phase"] = "ready";
    (void)events::emit_json_event(app.events(), events::names::kSemanticProgress, ready);
    start_semantic_index(app);
    co_return Status{};
}

asio::awaitable<void> resume_semantic_index(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // A setting that cannot be read is treated like one that is off, and nothing is downloaded.
    auto on = state->store().get_setting(kSwitchSetting);
    if (!on || !switched_on(*on)) co_return;
    if (auto prepared = co_await download_embedding_model(app); !prepared)
        logger()->warn("модель поиска: {}", prepared.error().text());
}

}  // namespace vrk::semantic
