/*
 * Gathers the folders, the asset site and the page bridge into one window specification, through
 * which the platform window calls back into this object for files, messages, links and menu
 * choices. The order in open() matters: the constructor settles the folders and the site, the
 * specification is built from them, and the window comes last. Until then window_ is null, so the
 * methods that events can reach test it first. The callbacks capture this, so the object has to
 * stay at one address and outlive its window.
 */
#include "app/window/main_window.hpp"

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/shell/run_events.hpp"
#include "app/updater/app_updates.hpp"
#include "app/window/app_menu.hpp"
#include "app/window/first_paint.hpp"
#include "app/window/link_policy.hpp"
#include "app/window/media_files.hpp"
#include "app/window/page_bridge_script.hpp"
#include "app/window/window_config.hpp"
#include "platform/data_folder.hpp"
#include "platform/system_opener.hpp"
#include "platform/window/cache_folder.hpp"

namespace vrk::window {
namespace {

constexpr const char* kViewFolder = "webview";

platform::SchemeAnswer scheme_answer(AssetAnswer answer) {
    return {answer.status, std::move(answer.headers), std::move(answer.body)};
}

// This process's own arguments, to start it again.
std::vector<std::string> own_arguments() {
    // The kernel ends each argument with a zero byte, so "vrk\0--x\0" is split into "vrk" and
    // "--x", and an empty argument between two zeros is kept.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        // Without this break, end + 1 would wrap to 0 for an unterminated last argument and the
        // loop would start over.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

}  // namespace

// The task that unpacks the first files captures the asset table's pointer, not the window object,
// so it may still run after the window is gone; the table must outlive it.
std::variant<std::unique_ptr<MainWindow>, std::string> MainWindow::open(MainWindowParts parts) {
    if (auto why = platform::open_display()) return "не удалось открыть окно Ворна Кордант: " + *why;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<MainWindow> main(new MainWindow(std::move(parts)));
    // The page's first files are unpacked on the blocking pool while the
    // toolkit starts its web process, which takes far longer.
    boost::asio::post(main->parts_.runtime->blocking_executor(),
                      [assets = main->parts_.assets] { keep_first_paint(*assets); });
    main->window_ = platform::create_desktop_window(main->window_spec());
    main->bridge_.set_window(main->window_.get());
    return main;
}

// The initialisers dereference runtime, managed and commands, so these must not be null. They read
// parts_ rather than the moved-from parameter, which works because parts_ is the first member
// declared. The application handle receives *this while the object is still under construction.
MainWindow::MainWindow(MainWindowParts parts)
    : parts_(std::move(parts)),
      app_(*parts_.runtime, *parts_.managed, *this),
      bridge_(*parts_.commands, app_, new_bridge_token()),
      notifications_(std::string(kProductName)) {
    if (!parts_.assets) parts_.assets = &embedded_assets();
    // The cache folder is settled before the media root, which is derived from it. If neither the
    // caller nor the platform names a cache folder, the media root stays as the caller gave it.
    if (parts_.cache_folder.empty())
        if (auto cache = platform::app_cache_folder()) parts_.cache_folder = *cache;
    if (parts_.media_root.empty() && !parts_.cache_folder.empty()) parts_.media_root = parts_.cache_folder / "telegram";
    if (parts_.data_folder.empty()) {
        auto folder = platform::app_data_folder();
        // When the platform reports no data folder, the path stays empty and window_spec() leaves
        // the view's folder unset.
        if (auto* path = std::get_if<std::filesystem::path>(&folder)) parts_.data_folder = *path;
    }
    site_.table = parts_.assets;
    site_.origin = kAppOrigin;
    site_.policy = parts_.policy.empty() ? kContentSecurityPolicy : parts_.policy;
}

// Members are destroyed in reverse order of declaration, so window_ goes first, while the bridge,
// the site and the application handle its callbacks use still exist. Keep it the last member.
MainWindow::~MainWindow() = default;

platform::WindowSpec MainWindow::window_spec() {
    platform::WindowSpec spec;
    spec.title = std::string(kProductName);
    spec.width = kWindowWidth;
    spec.height = kWindowHeight;
    spec.min_width = kMinWindowWidth;
    spec.min_height = kMinWindowHeight;
    spec.start_uri = std::string(kStartUri);
    spec.top_origin = std::string(kAppOrigin);
    spec.automation = parts_.automation;
    // The view's own storage (the page's local storage, its caches) kept with
    // the application's folders rather than in folders of the program's name
    // beside them.
    if (!parts_.data_folder.empty()) spec.data_folder = parts_.data_folder / kViewFolder;
    if (!parts_.cache_folder.empty()) spec.cache_folder = parts_.cache_folder / kViewFolder;

    // The hash taken below must cover exactly this text; changing page_script afterwards would
    // leave the policy naming a different script.
    spec.page_script = page_bridge_script(bridge_.token());
    spec.page_script_origin = std::string(kAppOrigin);
    // The shell's one script in every page; the policy names it by its hash.
    site_.global_hashes = {{PageHash::Kind::Script, sha256_source(spec.page_script)}};
    spec.schemes.emplace_back(std::string(kAppScheme), [this](const std::string& uri) {
        return scheme_answer(answer_asset_request(site_, uri));
    });
    spec.schemes.emplace_back(std::string(kFileScheme), [this](const std::string& uri) {
        return scheme_answer(answer_media_request(parts_.media_root, uri));
    });

    spec.channel = std::string(kBridgeChannel);
    spec.on_message = [this](std::string text, platform::MessageReply reply) {
        bridge_.receive(text, std::move(reply));
    };
    spec.on_navigation = decide_navigation;
    spec.open_outside = [this](const std::string& uri) {
        // A filled optional is the failure case, holding the reason. The navigation has no caller
        // to report it to, so it goes to the log.
        if (auto failure = open_link(uri)) spdlog::warn("окно: ссылка не открыта: {}", *failure);
    };

    spec.menu = window_menu(build_app_menu());
    spec.about = about_box();
    spec.on_menu = [this](const std::string& id) { handle_menu_event(*this, id); };
    spec.on_page_loaded = [this] {
        if (parts_.on_page_loaded) parts_.on_page_loaded();
    };
    return spec;
}

// An event that arrives before the window exists is dropped, not queued.
void MainWindow::deliver(std::string_view name, std::string_view payload) {
    if (window_) window_->run_page_script(event_delivery_script(name, payload));
}

void MainWindow::restart() {
    // The exit event is handled first because a successful execv replaces the process without
    // running destructors or exit handlers.
    shell::handle_run_event(app_, shell::RunEvent::Exit);
    auto args = own_arguments();
    // argv points into the strings of args, so args must stay unchanged until the call; execv also
    // needs the closing null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv failed. The application has already handled its exit by now, so the
    // process ends instead of carrying on.
    spdlog::error("окно: перезапуск не удался");
    std::_Exit(1);
}

std::optional<std::string> MainWindow::install_update(const shell::DownloadedUpdate& update) {
    // The exit handling is passed as a callback instead of being run here, which leaves its moment
    // to the updater.
    return updater::install_and_start(update, own_arguments(),
                                      [this] { shell::handle_run_event(app_, shell::RunEvent::Exit); });
}

std::optional<std::string> MainWindow::open_link(const std::string& url) { return platform::open_with_system(url); }

std::optional<std::string> MainWindow::notify(const std::string& title, const std::string& body) {
    notifications_.show(title, body, [](std::optional<std::string> failure) {
        if (failure) spdlog::warn("окно: уведомление не показано: {}", *failure);
    });
    // The result reports no failure even if the notification is not shown later; that reaches only
    // the log, through the callback above.
    return std::nullopt;
}

void MainWindow::bring_to_front() {
    // Presenting a window also takes it out of the minimised state.
    if (window_) window_->post([window = window_.get()] { window->set_focus(); });
}

}  // namespace vrk::window
