#include "app/updater/update_install.hpp"

#include <chrono>
#include <vector>

#include "app/updater/bounded_wait.hpp"
#include "app/updater/not_found_text.hpp"
#include "app/updater/release_archive.hpp"
#include "app/updater/update_check.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::updater {
namespace {

namespace asio = boost::asio;

// The request's whole time, as the updater is configured with it.
constexpr auto kDownloadLimit = std::chrono::seconds(900);
// Progress at most this often, so a fast download does not flood the page.
constexpr auto kProgressPace = std::chrono::milliseconds(100);
// The archive is kept whole in memory until the restart; a body far beyond any
// release of ours is refused rather than filling the memory.
constexpr std::uint64_t kArchiveCap = std::uint64_t{1} << 30;

auto logger() { return log::module_logger("vrk_lib::updater"); }

void emit_progress(events::EventSink& sink, AppUpdateEvent event) {
    (void)events::emit_record_event(sink, events::names::kAppUpdate, event);
}

void emit_found(const UpdateRun& run, const OfferedRelease& release) {
    (void)events::emit_record_event(run.sink, events::names::kAppUpdateFound, update_info_from(release, run.running));
}

// One attempt: the archive's bytes once downloaded and verified. `got` counts
// the bytes received, for the error event.
asio::awaitable<Result<std::vector<std::uint8_t>>> fetch_archive(const UpdateRun& run, const Updater& updater,
                                                                 const OfferedRelease& release, std::uint64_t& got) {
    auto& clock = *updater.http.clock;
    net::HttpClient client(updater.http);
    // Named, not a temporary: g++ 12 destroys a temporary argument of an awaited
    // coroutine twice when the wait is cancelled.
    net::HttpRequest request{.method = "GET", .url = release.url, .headers = {}, .body = {}};
    auto response = co_await client.send(std::move(request));
    if (!response) co_return std::move(response).error();
    if (response->status() < 200 || response->status() > 299)
        co_return CoreError::other(release.url + ": " + net::status_line(response->status()));
    const auto total = net::announced_length(*response);
    auto last = clock.now();
    std::vector<std::uint8_t> archive;
    for (;;) {
        auto piece = co_await response->next_piece();
        if (!piece) co_return std::move(piece).error();
        if (!*piece) break;
        got += (*piece)->size();
        if (got > kArchiveCap) co_return CoreError::other("архив обновления слишком велик");
        archive.insert(archive.end(), (*piece)->begin(), (*piece)->end());
        if (clock.now() - last >= kProgressPace) {
            last = clock.now();
            emit_progress(run.sink, {.phase = "download", .got = got, .total = total, .error = {}});
        }
    }
    emit_progress(run.sink, {.phase = "install", .got = got, .total = got, .error = {}});

    if (auto failure = verify_release(archive, release.signature, updater.key)) co_return CoreError::other(*failure);
    // A verified archive without our program would only fail at the restart.
    if (auto program = executable_from_archive(archive, run.executable_name); !program)
        co_return std::move(program).error();
    co_return archive;
}

asio::awaitable<Result<std::vector<std::uint8_t>>> attempt(const UpdateRun& run, const OfferedRelease& release,
                                                           std::uint64_t& got) {
    got = 0;
    // An updater that could not be built fails the check, so a run without one
    // got here on the release an earlier check found.
    if (!run.updater) co_return run.updater.error();
    auto fetching = fetch_archive(run, *run.updater, release, got);
    auto fetched = co_await within(*run.updater->http.clock, kDownloadLimit, std::move(fetching));
    if (!fetched) co_return CoreError::other("загрузка не закончилась за 900 секунд (timed out)");
    co_return std::move(*fetched);
}

asio::awaitable<Result<std::optional<OfferedRelease>>> check(const UpdateRun& run) {
    if (!run.updater) co_return run.updater.error();
    co_return co_await check_for_update(*run.updater, run.running);
}

// Gives the permit back on every way out of a run.
struct Permit {
    UpdateSlots& slots;
    ~Permit() { slots.leave(); }
};

}  // namespace

std::optional<OfferedRelease> UpdateSlots::offered() const {
    std::lock_guard lock(mu_);
    return offered_;
}

void UpdateSlots::offer(std::optional<OfferedRelease> release) {
    std::lock_guard lock(mu_);
    offered_ = std::move(release);
}

UpdateSlots& update_slots() {
    static UpdateSlots slots;
    return slots;
}

void write_json(json::Writer& w, const AppUpdateEvent& event) {
    w.begin_object()
        .field("phase", event.phase)
        .field("got", event.got)
        .field("total", event.total)
        .field("error", event.error)
        .end_object();
}

std::string download_failure_message(std::string_view error, std::string_view version) {
    const auto has = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };
    if (has("signature") || has("Signature"))
        return "подпись обновления не сошлась — файл не установлен. Сообщите администратору";
    if (has("ermission") || has("denied"))
        return "нет прав на установку — закройте приложение и поставьте новую версию установщиком";
    if (is_not_found_text(error))
        return "на сервере нет файла версии " + std::string(version) +
               " — возможно, его ещё выкладывают. Нажмите «Повторить» через пару минут; не помогло — сообщите "
               "администратору";
    if (has("timed out") || has("timeout") || has("connect"))
        return "сервер обновлений не ответил — проверьте интернет и нажмите «Повторить»";
    return "не удалось обновить: " + std::string(error);
}

asio::awaitable<Status> download_update(UpdateRun run) {
    if (!run.slots.try_enter()) co_return CoreError::other("обновление уже скачивается");
    Permit permit{run.slots};

    const auto earlier = run.slots.offered();
    auto checked = co_await check(run);
    OfferedRelease chosen;
    if (!checked) {
        if (!earlier) co_return std::move(checked).error();
        chosen = *earlier;  // the server is out of reach, but an earlier check found this one
    } else if (!*checked) {
        run.slots.offer(std::nullopt);
        co_return CoreError::other("новой версии на сервере нет — у вас последняя");
    } else {
        chosen = std::move(**checked);
    }
    run.slots.offer(chosen);
    emit_found(run, chosen);

    std::uint64_t got = 0;
    std::string failure;
    for (int number = 1;; ++number) {
        auto archive = co_await attempt(run, chosen, got);
        if (archive) {
            logger()->info("обновление {} скачано, ставится при перезапуске", chosen.version);
            run.pending.put(shell::DownloadedUpdate{.version = chosen.version, .package = std::move(*archive)});
            run.slots.offer(std::nullopt);
            emit_progress(run.sink, {.phase = "ready", .got = got, .total = got, .error = {}});
            co_return Status{};
        }
        failure = archive.error().text();
        if (number == 1 && is_not_found_text(failure)) {
            logger()->warn("обновление {}: файла нет на сервере ({}) — проверяю заново", chosen.version, failure);
            auto again = co_await check(run);
            if (again && *again) {
                chosen = std::move(**again);
                run.slots.offer(chosen);
                emit_found(run, chosen);
                continue;
            }
        }
        break;
    }
    logger()->warn("обновление {}: {}", chosen.version, failure);
    auto message = download_failure_message(failure, chosen.version);
    emit_progress(run.sink, {.phase = "error", .got = got, .total = 0, .error = message});
    co_return CoreError::other(std::move(message));
}

}  // namespace vrk::updater
