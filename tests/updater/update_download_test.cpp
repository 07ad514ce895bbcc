// The update check and the background download against an update server on
// loopback (HTTPS with a test CA), with releases signed by a key the test
// makes. Time is the test's: the check's 30 seconds pass when the test moves
// the clock, and each reading of the clock moves it on a little, so that a
// download of a few pieces reports progress.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "app/updater/update_check.hpp"
#include "app/updater/update_install.hpp"
#include "core/events/recording_sink.hpp"
#include "core/json/strict_parse.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/release_signer.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/web_responder.hpp"

using namespace vrk;
using namespace std::chrono_literals;

namespace {

// Runs check_for_update and download_update against loopback servers and watches what they leave
// behind: the returned status, the events in a recording sink, the offered slot and the pending
// slot. A download first asks for the manifest, announces the release it found, fetches the
// archive while reporting progress, checks the signature, and only then fills the pending slot.
// The fixture holds the server, the key, the clock and the slots, so the tests publish a release
// and call download(). Tests where two things happen at once use a second thread and wait for a
// request to reach the server before going on.
constexpr std::string_view kRunning = "0.82.3";
constexpr std::string_view kProgram = "vorna-mail";

// Wraps the fake clock so that time creeps forward with each reading, while sleep and watch still
// follow the inner clock and end only when the test calls advance.
class TickingClock final : public time::WaitClock {
public:
    // The n-th reading is 40 ms times n ahead of the inner clock: the first is 40 ms ahead, the
    // tenth 400 ms. Code that reports after a certain time has passed therefore gets to report
    // without any real waiting.
    TimePoint now() const override { return inner_.now() + 40ms * ++readings_; }
    std::int64_t unix_ms() const override { return inner_.unix_ms(); }
    boost::asio::awaitable<void> sleep(Duration span) override { return inner_.sleep(span); }
    boost::asio::awaitable<void> watch(Duration span) override { return inner_.watch(span); }
    void advance(Duration span) { inner_.advance(span); }

private:
    mutable test::FakeClock inner_;
    // Mutable because now() is const yet counts its calls, and atomic so that readings from
    // different threads each get their own number.
    mutable std::atomic<int> readings_{0};
};

// An executable's worth of bytes that do not compress, so the archive arrives in several pieces.
std::vector<std::uint8_t> program_bytes() {
    // The fixed seed gives the same bytes on every run, since the standard defines this
    // generator's sequence exactly. The cast keeps the low eight bits of each number.
    std::mt19937 random(29);
    std::vector<std::uint8_t> bytes(400'000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// What the server offers in one case. The archive and its signature are set separately, so a test
// can pair a signature with bytes it was not made for.
struct Published {
    std::string version = "0.83.0";
    std::vector<std::uint8_t> served;  // the archive the server sends
    std::string signature;
    // When empty, the answer is given no length of its own; the cut-short case sets the full size
    // here while serving half the bytes.
    std::optional<std::size_t> length;  // a Content-Length that lies
    int archive_status = 200;
};

// Each test gets a new server, key, clock, sink and pair of slots, so nothing offered or pending
// carries over from one test to the next. Only the CA is shared.
class UpdateServer : public ::testing::Test {
protected:
    // GoogleTest runs this once, before it builds the first fixture. That order matters because
    // the constructor's initialiser already uses ca_ to issue the server's certificate.
    static void SetUpTestSuite() {
        // Static, so the CA's directory lasts until the program ends and not just until this
        // function returns.
        static test::TempDir ca_dir;
        ca_ = new test::TestCa(ca_dir.path());
        ASSERT_TRUE(net::add_test_trust_anchor(ca_->ca_pem()));
    }

    UpdateServer() : server_(ca_->issue_server("updates")) {}

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(server_.port()); }

    // Configures a new updater on each call, with the fixture's key, server and clock. The shared
    // clock is what lets a test control the time limits of the requests.
    Result<updater::Updater> updater() const {
        return updater::configure_updater(
            updater::UpdateSource{.key = signer_.public_key_base64(),
                                  .endpoints = origin() + "/updates/latest.json",
                                  .http = net::HttpOptions{.clock = clock_}},
            std::nullopt);
    }

    // The archive's address is the same for every version, so what a download receives depends on
    // what is served at that path at the time. The signature is copied in as given and may be any
    // text.
    std::string manifest(const Published& release) const {
        json::Value platforms = json::Value::object();
        platforms[std::string(updater::this_platform())] = {{"url", origin() + "/release.tar.gz"},
                                                            {"signature", release.signature}};
        return json::Value{{"version", release.version}, {"pub_date", "2026-12-20T10:00:00+03:00"},
                           {"platforms", platforms}}
            .dump();
    }

    // Replaces both answers together, so the manifest's signature and the served archive come from
    // the same Published value.
    void publish(Published release) {
        server_.answer("/updates/latest.json", {200, manifest(release), {}, std::nullopt});
        server_.answer("/release.tar.gz",
                       {release.archive_status, std::string(release.served.begin(), release.served.end()), {},
                        release.length});
    }

    // Runs the whole download on the fixture's io_context and returns its final status. The sink
    // and both slots belong to the fixture, so they can be inspected afterwards. A second run at
    // the same time needs an io_context of its own.
    Status download() {
        return test::run_async(io_, updater::download_update(updater::UpdateRun{.updater = updater(),
                                                                                .running = std::string(kRunning),
                                                                                .executable_name = std::string(kProgram),
                                                                                .sink = sink_,
                                                                                .slots = slots_,
                                                                                .pending = pending_}));
    }

    // Returns the progress events in the order they were recorded, parsed from their JSON
    // payloads. Announcements of found releases go under another event name and are not included.
    std::vector<json::Value> progress() const {
        std::vector<json::Value> events;
        for (const auto& payload : sink_.payloads("app-update")) events.push_back(json::Value::parse(payload));
        return events;
    }

    std::size_t archive_requests() const {
        std::size_t n = 0;
        // The comparison yields 0 or 1, so the sum counts the requests for the archive.
        for (const auto& request : server_.requests()) n += request.target == "/release.tar.gz";
        return n;
    }

    static test::TestCa* ca_;
    test::WebResponder server_;
    test::ReleaseSigner signer_;
    std::shared_ptr<TickingClock> clock_ = std::make_shared<TickingClock>();
    boost::asio::io_context io_;
    events::RecordingSink sink_;
    updater::UpdateSlots slots_;
    shell::PendingUpdate pending_;
    const std::vector<std::uint8_t> archive_ = test::tar_gz(kProgram, program_bytes());
};

test::TestCa* UpdateServer::ca_ = nullptr;

TEST_F(UpdateServer, ACheckWithoutAnAnswerFor30SecondsFails) {
    // This server starts its answer and then says nothing more.
    test::ScriptedHttps silent(ca_->issue_server("silent"));
    silent.script("GET /updates/latest.json", {test::FakeReply{.status = 200, .headers = {}, .pieces = {}, .stall = true}});
    const auto updater = updater::configure_updater(
        updater::UpdateSource{.key = signer_.public_key_base64(),
                              .endpoints = silent.origin() + "/updates/latest.json",
                              .http = net::HttpOptions{.clock = clock_}},
        std::nullopt);
    ASSERT_TRUE(updater);
    // Waits until the request has reached the server before moving the clock. If the clock moved
    // earlier, the 30 seconds could start after the jump and would then never run out.
    std::thread mover([&] {
        silent.wait_for_requests(1);
        // One second past the limit, so the wait ends without any real delay.
        clock_->advance(31s);
    });
    const auto checked = test::run_async(io_, updater::check_for_update(*updater, std::string(kRunning)));
    // Joined before the assertions, because leaving the test with a joinable thread would
    // terminate the program.
    mover.join();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), "сервер обновлений не ответил за 30 секунд");
}

TEST_F(UpdateServer, TheCheckOffersOnlyANewerReleaseForThisPlatform) {
    const auto updater = this->updater();
    ASSERT_TRUE(updater);
    // The signature is just "s", and the first row still expects an offer: the check compares
    // versions and platforms, while signatures are verified during the download.
    const auto newer = manifest({.version = "0.83.0", .served = {}, .signature = "s", .length = {}, .archive_status = 200});
    auto elsewhere = json::Value::parse(newer);
    // Replaces the whole platforms object, so the entry for this platform disappears. The row
    // relies on the test not running on windows-x86_64 itself.
    elsewhere["platforms"] = {{"windows-x86_64", {{"url", "https://x.example/a"}, {"signature", "s"}}}};
    struct Case {
        const char* what;
        std::string manifest;
        bool offered;
    };
    // Version parts are compared as numbers: 0.9.12 is older than 0.82.3 because 9 is less than
    // 82, although as text it would sort later. A manifest without a readable version counts as no
    // offer, not as a failure.
    const Case cases[] = {
        {"newer", newer, true},
        {"the same version", manifest({.version = std::string(kRunning), .served = {}, .signature = "s", .length = {}, .archive_status = 200}), false},
        {"older", manifest({.version = "0.9.12", .served = {}, .signature = "s", .length = {}, .archive_status = 200}), false},
        {"not for this platform", elsewhere.dump(), false},
        {"not a release description", R"({"version":"новая"})", false},
    };
    for (const auto& c : cases) {
        server_.answer("/updates/latest.json", {200, c.manifest, {}, std::nullopt});
        const auto checked = test::run_async(io_, updater::check_for_update(*updater, std::string(kRunning)));
        ASSERT_TRUE(checked) << c.what << ": " << checked.error().text();
        // The outer result tells whether the check worked, and the optional inside it whether
        // there is something to offer.
        ASSERT_EQ(checked->has_value(), c.offered) << c.what;
        if (c.offered) {
            // Notes are empty because the manifest has none. The date is in Unix seconds, so 10:00
            // at +03:00 is counted as 07:00 UTC.
            EXPECT_EQ(json::to_json_text(updater::update_info_from(**checked, kRunning)),
                      R"({"version":"0.83.0","current":"0.82.3","notes":"","date":1797750000})");
        }
    }

    // An HTTP error from the server is a failed check, unlike the rows above, where the server
    // answered and there was simply nothing to offer.
    server_.answer("/updates/latest.json", {503, "", {}, std::nullopt});
    const auto refused = test::run_async(io_, updater::check_for_update(*updater, std::string(kRunning)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "не удалось связаться с сервером обновлений");
}

TEST_F(UpdateServer, ASignedReleaseDownloadsWithProgressAndWaitsForTheRestart) {
    publish({.version = "0.83.0", .served = archive_, .signature = signer_.sign(archive_), .length = {}, .archive_status = 200});
    const auto done = download();
    ASSERT_TRUE(done) << done.error().text();

    ASSERT_EQ(sink_.payloads("app-update-found").size(), 1u);
    EXPECT_EQ(json::Value::parse(sink_.payloads("app-update-found")[0])["version"], "0.83.0");
    const auto events = progress();
    // At least one download event has to come before the closing install and ready events.
    ASSERT_GE(events.size(), 3u);
    const auto size = archive_.size();
    std::uint64_t before = 0;
    // Visits all but the last two events; with five events that is 0, 1 and 2. Adding 2 on the
    // left avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 2 < events.size(); ++i) {
        EXPECT_EQ(events[i]["phase"], "download");
        EXPECT_EQ(events[i]["total"], size);
        // The received count must grow with each event, and since before starts at 0 the first
        // event must already report some bytes.
        EXPECT_GT(events[i]["got"].get<std::uint64_t>(), before);
        before = events[i]["got"].get<std::uint64_t>();
    }
    EXPECT_EQ(events[events.size() - 2], json::Value::parse(R"({"phase":"install","got":)" + std::to_string(size) +
                                                            R"(,"total":)" + std::to_string(size) + R"(,"error":""})"));
    EXPECT_EQ(events.back()["phase"], "ready");

    const auto pending = pending_.take();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->version, "0.83.0");
    EXPECT_EQ(pending->package, archive_);
    // Once the release is pending it is no longer offered.
    EXPECT_FALSE(slots_.offered());
}

TEST_F(UpdateServer, ABrokenForeignCutOrOlderReleaseIsRefusedAndNothingIsKept) {
    const std::string signature_message = "подпись обновления не сошлась — файл не установлен. Сообщите администратору";
    auto flipped = archive_;
    flipped[flipped.size() / 2] ^= 0x01;
    test::ReleaseSigner stranger;
    auto cut = archive_;
    // Half the archive is served while its row announces the full size, so the transfer ends
    // before the promised length.
    cut.resize(archive_.size() / 2);
    struct Case {
        const char* what;
        Published release;
        std::optional<std::string> message;  // none: any message
    };
    // The last row has a matching archive and signature, so only its version, lower than the
    // running 0.82.3, can cause the refusal. The cut-short row accepts any message and checks only
    // that the download fails and keeps nothing.
    const Case cases[] = {
        {"one byte flipped", {"0.83.0", flipped, signer_.sign(archive_), {}, 200}, signature_message},
        {"signed by another key", {"0.83.0", archive_, stranger.sign(archive_), {}, 200}, signature_message},
        {"cut short", {"0.83.0", cut, signer_.sign(archive_), archive_.size(), 200}, std::nullopt},
        {"an older version", {"0.82.1", archive_, signer_.sign(archive_), {}, 200},
         "новой версии на сервере нет — у вас последняя"},
    };
    for (const auto& c : cases) {
        publish(c.release);
        // The sink is shared by all rows and keeps earlier events, so the older-version row has to
        // compare against the count taken just before its own download.
        const auto events_before = sink_.events().size();
        const auto done = download();
        ASSERT_FALSE(done) << c.what;
        if (c.message) {
            EXPECT_EQ(done.error().text(), *c.message) << c.what;
        }
        EXPECT_FALSE(pending_.take()) << c.what;
        const auto events = sink_.events();
        // An older release is turned down at the check, before anything is announced, so no event
        // is added. The other rows fail later and must end with an error event carrying the same
        // text as the returned status.
        if (c.release.version == "0.82.1") {
            EXPECT_EQ(events.size(), events_before) << c.what;
            continue;
        }
        const auto last = json::Value::parse(events.back().payload);
        EXPECT_EQ(last["phase"], "error") << c.what;
        EXPECT_EQ(last["error"], done.error().text()) << c.what;
    }
}

TEST_F(UpdateServer, ASecondDownloadWhileOneRunsIsTurnedAway) {
    std::promise<void> release;
    // The handler waits on this future, so the archive's answer is held back until the test sets
    // the promise. That keeps the first download running for as long as the test needs.
    auto released = release.get_future().share();
    const auto signature = signer_.sign(archive_);
    publish({.version = "0.83.0", .served = archive_, .signature = signature, .length = {}, .archive_status = 200});
    server_.answer_with("/release.tar.gz", [&](const test::SeenRequest&) {
        released.wait();
        return test::CannedAnswer{200, std::string(archive_.begin(), archive_.end()), {}, std::nullopt};
    });
    // Starts out as a failure, so the later assertion on it passes only if the thread really
    // stored a successful result.
    Status first = CoreError::other("не запускался");
    std::thread running([&] { first = download(); });
    // Once the archive has been requested, the first run is known to be past its check and in the
    // middle of its download.
    ASSERT_TRUE(test::wait_until([&] { return archive_requests() == 1; }, 10s));

    // The first run is using the fixture's io_context on the other thread, so the second gets its
    // own. Both share the same slots, which is where they can notice each other.
    boost::asio::io_context other;
    const auto second = test::run_async(
        other, updater::download_update(updater::UpdateRun{.updater = updater(),
                                                           .running = std::string(kRunning),
                                                           .executable_name = std::string(kProgram),
                                                           .sink = sink_,
                                                           .slots = slots_,
                                                           .pending = pending_}));
    // The promise has to be set before the join: the first download cannot finish until the
    // handler answers, so the reverse order would wait forever. After the join, first can be read
    // without a race.
    release.set_value();
    running.join();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), "обновление уже скачивается");
    ASSERT_TRUE(first) << first.error().text();
    // One announcement for two runs: the second was turned away before it announced anything.
    EXPECT_EQ(sink_.payloads("app-update-found").size(), 1u);
    EXPECT_TRUE(pending_.take());
}

TEST_F(UpdateServer, AMissingArchiveIsLookedForOnceMoreWithTheReleaseTheServerNowOffers) {
    std::atomic<int> asked{0};
    server_.answer_with("/updates/latest.json", [&](const test::SeenRequest&) {
        // The first manifest request gets 0.83.0 and each later one 0.83.1, as if a newer release
        // had replaced the first in the meantime.
        const auto version = ++asked == 1 ? "0.83.0" : "0.83.1";
        return test::CannedAnswer{200, manifest({version, {}, "s", {}, 200}), {}, std::nullopt};
    });
    // A missing archive makes the download ask for the manifest again and try once more, then give
    // up. That gives two announcements and two archive requests, and the error names 0.83.1, the
    // release of the second attempt.
    server_.answer("/release.tar.gz", {404, "", {}, std::nullopt});
    const auto done = download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(),
              "на сервере нет файла версии 0.83.1 — возможно, его ещё выкладывают. Нажмите «Повторить» через пару "
              "минут; не помогло — сообщите администратору");
    EXPECT_EQ(sink_.payloads("app-update-found").size(), 2u);
    EXPECT_EQ(archive_requests(), 2u);
    // The failed release stays offered, for a later run when the server is out of reach.
    ASSERT_TRUE(slots_.offered());
    EXPECT_EQ(slots_.offered()->version, "0.83.1");
}

TEST_F(UpdateServer, AnUnreachableServerFallsBackOnTheReleaseAnEarlierCheckFound) {
    publish({.version = "0.83.0", .served = archive_, .signature = signer_.sign(archive_), .length = {}, .archive_status = 200});
    const auto updater = this->updater();
    ASSERT_TRUE(updater);
    const auto found = test::run_async(io_, updater::check_for_update(*updater, std::string(kRunning)));
    ASSERT_TRUE(found && *found);
    // The check only returns what it found, so the test puts the release into the offered slot
    // itself.
    slots_.offer(*found);

    // Only the manifest starts to fail; the archive is still served. The download can therefore
    // succeed only by taking the address and signature from the offered release.
    server_.answer("/updates/latest.json", {502, "", {}, std::nullopt});
    const auto done = download();
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(pending_.take()->version, "0.83.0");
}

}  // namespace
