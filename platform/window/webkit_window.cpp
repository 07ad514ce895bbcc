// The desktop window on WebKitGTK 4.1 and GTK 3: a GtkWindow holding the menu
// bar and one WebKitWebView with its own web context (the page's schemes, no
// network port) and user content (the page script, the message channel).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/gerror_text.hpp"
#include "platform/window/desktop_window.hpp"
#include "platform/window/graphics_device.hpp"
#include "platform/window/gtk_menu_bar.hpp"

namespace vrk::platform {
namespace {

// Set on the main context's thread once a termination signal was taken.
std::atomic<bool> g_termination_asked{false};

gboolean on_termination_signal(gpointer) {
    g_termination_asked = true;
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

// Work handed to the window's thread: one queue, drained by one idle source,
// so tasks run in the order they were posted.
class TaskQueue : public std::enable_shared_from_this<TaskQueue> {
public:
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mu_);
            tasks_.push_back(std::move(task));
            if (scheduled_) return;
            scheduled_ = true;
        }
        // Always deferred, even on the window's thread: the poster may hold
        // locks or be half-way through an answer. The source keeps the queue
        // alive, since answers may arrive after the window is gone.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &TaskQueue::drain, new std::shared_ptr<TaskQueue>(shared_from_this()),
                              [](gpointer p) { delete static_cast<std::shared_ptr<TaskQueue>*>(p); });
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }

private:
    static gboolean drain(gpointer data) {
        auto& self = *static_cast<std::shared_ptr<TaskQueue>*>(data);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(self->mu_);
            batch.swap(self->tasks_);
            self->scheduled_ = false;
        }
        for (auto& task : batch) task();
        return G_SOURCE_REMOVE;
    }

    std::mutex mu_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
};

bool on_origin(std::string_view uri, std::string_view origin) {
    return uri == origin || (uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/');
}

// A content rule list that blocks every document load of the top frame but
// those of `origin`. The rules run in the web process before a request leaves,
// and unlike the navigation policy they know the top frame from the others.
std::string top_frame_rules(std::string_view origin) {
    // The origin as a regular expression inside a JSON string: its special
    // characters escaped for the expression, that backslash for JSON.
    std::string pattern = "^";
    for (char c : origin) {
        if (std::strchr(".*+?^$()[]{}|\\", c)) pattern += "\\\\";
        pattern += c;
    }
    const std::string trigger = R"("resource-type":["document"],"load-context":["top-frame"],"url-filter-is-case-sensitive":true)";
    return R"([{"trigger":{"url-filter":".*",)" + trigger + R"(},"action":{"type":"block"}},)" +
           R"({"trigger":{"url-filter":")" + pattern + R"(/",)" + trigger + R"(},"action":{"type":"ignore-previous-rules"}},)" +
           R"({"trigger":{"url-filter":")" + pattern + R"($",)" + trigger + R"(},"action":{"type":"ignore-previous-rules"}}])";
}

// A folder of the view's storage: the one given, or the toolkit's default
// (the user's folder of that kind, under the program's name).
std::filesystem::path storage_folder(const std::filesystem::path& given, const char* user_folder) {
    if (!given.empty()) return given;
    const char* program = g_get_prgname();
    return std::filesystem::path(user_folder) / (program ? program : "webkit");
}

WebKitWebContext* new_web_context(const std::filesystem::path& data, const std::filesystem::path& cache) {
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

// One pending page message: the toolkit's reply object, answered once on the
// window's thread whichever thread the answer comes from.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

class WebKitWindow final : public DesktopWindow {
public:
    explicit WebKitWindow(WindowSpec spec);
    ~WebKitWindow() override;

    void run() override {
        if (!closed_ && !g_termination_asked) gtk_main();
    }
    void quit() override {
        post([] {
            if (running_loop()) gtk_main_quit();
        });
    }
    // A task posted for a window that is gone is dropped.
    void post(std::function<void()> task) override {
        tasks_->post([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
            if (alive.lock()) task();
        });
    }
    void run_page_script(std::string script) override;
    void evaluate(std::string script, std::function<void(bool, std::string)> done) override;
    void* native_window() override { return window_; }
    void* native_view() override { return view_; }

    bool is_fullscreen() override;
    double scale_factor() override;
    WindowPoint outer_position() override;
    WindowSize inner_size() override;
    std::optional<MonitorInfo> current_monitor() override;
    void set_fullscreen(bool on) override;
    void set_min_size(std::optional<WindowSize> size) override;
    void set_always_on_top(bool on) override;
    void set_size(WindowSize size) override;
    void set_position(WindowPoint position) override;
    void set_focus() override;
    void destroy() override;
    void start_dragging() override;

    // On the window's thread; the reply is released after.
    static void answer(PendingReply* pending, bool ok, std::string text);
    static void drop(PendingReply* pending);

private:
    static bool running_loop() { return gtk_main_level() > 0; }

    static void serve_scheme(WebKitURISchemeRequest* request, gpointer data);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data);
    // Loads the start page once the top frame is held to its origin.
    void hold_top_frame_then_start();
    // Asks the caller about one navigation; true when it is to go ahead.
    bool decide(const std::string& uri, NavigationKind kind);
    // The driver's session asks for a browsing context once it starts; the
    // window has one view, so that is the one it gets.
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    void standard_action(MenuAction action);
    // The toolkit's window while it exists; its own X window once it is shown.
    GtkWindow* gtk_window() const { return destroyed_ ? nullptr : GTK_WINDOW(window_); }
    GdkWindow* shown_window() const { return destroyed_ ? nullptr : gtk_widget_get_window(window_); }

    WindowSpec spec_;
    std::shared_ptr<TaskQueue> tasks_ = std::make_shared<TaskQueue>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MenuHandlers menu_handlers_;
    std::vector<std::unique_ptr<std::pair<WebKitWindow*, SchemeServer*>>> scheme_targets_;
    std::thread::id window_thread_ = std::this_thread::get_id();
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    bool destroyed_ = false;
    bool closed_ = false;  // by destroy(): the loop is not to run again
};

WebKitWindow::WebKitWindow(WindowSpec spec) : spec_(std::move(spec)) {
    // A context of our own, its storage persisting between runs in the folders
    // given. Creating the context loads the GL driver, the largest single cost
    // of a start before the web process is launched.
    spec_.data_folder = storage_folder(spec_.data_folder, g_get_user_data_dir());
    spec_.cache_folder = storage_folder(spec_.cache_folder, g_get_user_cache_dir());
    context_ = new_web_context(spec_.data_folder, spec_.cache_folder);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (auto& [name, server] : spec_.schemes) {
        scheme_targets_.push_back(std::make_unique<std::pair<WebKitWindow*, SchemeServer*>>(this, &server));
        webkit_web_context_register_uri_scheme(context_, name.c_str(), &WebKitWindow::serve_scheme,
                                               scheme_targets_.back().get(), nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }

    content_ = webkit_user_content_manager_new();
    if (!spec_.channel.empty()) {
        const std::string signal = "script-message-with-reply-received::" + spec_.channel;
        g_signal_connect(content_, signal.c_str(), G_CALLBACK(&WebKitWindow::on_script_message), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, spec_.channel.c_str(),
                                                                                nullptr);
    }
    if (!spec_.page_script.empty()) {
        const std::string pattern = spec_.page_script_origin + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(spec_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }

    // Given to the view at its creation, so the page starts with them.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Without a GPU, compositing through a software GL costs the web process
    // its slowest start-up step and draws no faster; WebGL keeps working.
    if (!has_gpu_device())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (spec_.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(&WebKitWindow::on_automation_started), this);
    }
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "settings", settings, "is-controlled-by-automation",
                                         spec_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitWindow::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&WebKitWindow::on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitWindow::on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitWindow::on_load_failed), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), spec_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), spec_.width, spec_.height);
    set_min_size(std::nullopt);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&WebKitWindow::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&WebKitWindow::on_destroy), this);

    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
    menu_handlers_.own = [this](const std::string& id) {
        if (spec_.on_menu) spec_.on_menu(id);
    };
    menu_handlers_.standard = [this](MenuAction action) { standard_action(action); };
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (!spec_.menu.empty())
        gtk_box_pack_start(GTK_BOX(box), build_menu_bar(spec_.menu, accelerators, menu_handlers_), FALSE, FALSE, 0);
    g_object_unref(accelerators);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    hold_top_frame_then_start();
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

WebKitWindow::~WebKitWindow() {
    alive_.reset();
    if (!destroyed_ && window_) gtk_widget_destroy(window_);
    if (content_) g_object_unref(content_);
    if (context_) g_object_unref(context_);
}

void WebKitWindow::serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* target = static_cast<std::pair<WebKitWindow*, SchemeServer*>*>(data);
    const SchemeAnswer answer = (*target->second)(webkit_uri_scheme_request_get_uri(request));

    // The body stays shared: a large file is handed to the toolkit without a copy.
    auto* keep = new std::shared_ptr<const std::string>(answer.body ? answer.body : std::make_shared<const std::string>());
    const std::string& body = **keep;
    GBytes* bytes = g_bytes_new_with_free_func(body.data(), body.size(),
                                               [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                               keep);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean WebKitWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    std::string text;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    if (!self->spec_.on_message) {
        answer(pending, false, "нет приёмника сообщений");
        return TRUE;
    }
    // The reply may come from a worker, even after the window is gone: it
    // holds only the queue and the window's liveness, never the window itself.
    auto answered = std::make_shared<std::atomic_bool>(false);
    self->spec_.on_message(std::move(text), [tasks = self->tasks_, alive = std::weak_ptr<bool>(self->alive_),
                                             thread = self->window_thread_, pending,
                                             answered](bool ok, std::string answer_text) {
        if (answered->exchange(true)) return;
        if (std::this_thread::get_id() == thread && alive.lock()) return answer(pending, ok, std::move(answer_text));
        tasks->post([alive, pending, ok, answer_text = std::move(answer_text)]() mutable {
            if (alive.lock()) answer(pending, ok, std::move(answer_text));
            else drop(pending);
        });
    });
    return TRUE;
}

void WebKitWindow::drop(PendingReply* pending) {
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
}

void WebKitWindow::answer(PendingReply* pending, bool ok, std::string text) {
    if (ok) {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(pending->context, bytes);
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
        g_bytes_unref(bytes);
    } else {
        webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
    }
    drop(pending);
}

void WebKitWindow::hold_top_frame_then_start() {
    if (spec_.top_origin.empty()) return webkit_web_view_load_uri(view_, spec_.start_uri.c_str());
    WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new((spec_.cache_folder / "content-filters").c_str());
    const std::string rules = top_frame_rules(spec_.top_origin);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    struct Call {
        std::weak_ptr<bool> alive;
        WebKitWindow* window;
    };
    webkit_user_content_filter_store_save(
        store, "top-frame", source, nullptr,
        [](GObject* from, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(from), result, &error);
            if (!call->alive.lock() || call->window->destroyed_) {
                if (filter) webkit_user_content_filter_unref(filter);
                if (error) g_error_free(error);
                return;
            }
            WebKitWindow& self = *call->window;
            if (!filter) {
                // Without the rules a script could take the top frame anywhere:
                // the page is not shown rather than shown unguarded.
                char* reason = g_markup_escape_text(take_gerror_text(error).c_str(), -1);
                const std::string page =
                    std::string("<!DOCTYPE html><meta charset=\"utf-8\"><p>Страница приложения не открыта: окно не "
                                "удалось ограничить адресами приложения (") +
                    reason + ").</p>";
                g_free(reason);
                webkit_web_view_load_html(self.view_, page.c_str(), nullptr);
                return;
            }
            webkit_user_content_manager_add_filter(self.content_, filter);
            webkit_user_content_filter_unref(filter);
            webkit_web_view_load_uri(self.view_, self.spec_.start_uri.c_str());
        },
        new Call{alive_, this});
    g_bytes_unref(source);
    g_object_unref(store);
}

bool WebKitWindow::decide(const std::string& uri, NavigationKind kind) {
    switch (spec_.on_navigation(uri, kind)) {
        case NavigationDecision::Follow: return kind != NavigationKind::NewWindow;
        case NavigationDecision::OpenOutside:
            if (spec_.open_outside) spec_.open_outside(uri);
            return false;
        case NavigationDecision::Refuse: return false;
    }
    return false;
}

gboolean WebKitWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self->spec_.on_navigation) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
    const char* method = webkit_uri_request_get_http_method(request);
    NavigationKind kind = NavigationKind::OtherLoad;
    if (how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED ||
        (method && std::strcmp(method, "GET") != 0))
        kind = NavigationKind::FormSubmit;
    else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        kind = NavigationKind::NewWindow;
    else if (how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        kind = NavigationKind::LinkClick;
    // A new window's decision is always ignored: the page has one window, and
    // ignoring it here keeps "create" from being asked for this navigation.
    if (self->decide(webkit_uri_request_get_uri(request), kind) && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open() asks for a new view without a new-window decision first.
GtkWidget* WebKitWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    if (self->spec_.on_navigation)
        self->decide(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), NavigationKind::NewWindow);
    return nullptr;
}

void WebKitWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && self->spec_.on_page_loaded) self->spec_.on_page_loaded();
}

// A top-frame load stopped by the rules fails; the toolkit's error page in its
// place would leave the application's page all the same.
gboolean WebKitWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    return !self->spec_.top_origin.empty() && !on_origin(uri ? uri : "", self->spec_.top_origin);
}

void WebKitWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->spec_.title.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer window) -> WebKitWebView* {
                         return static_cast<WebKitWindow*>(window)->view_;
                     }),
                     self);
}

gboolean WebKitWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    if (self->spec_.on_close_request && !self->spec_.on_close_request()) return TRUE;
    if (running_loop()) gtk_main_quit();
    return TRUE;  // the window is destroyed with this object, after the loop
}

void WebKitWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    self->destroyed_ = true;
    self->view_ = nullptr;
}

void WebKitWindow::standard_action(MenuAction action) {
    GtkWindow* window = GTK_WINDOW(window_);
    auto edit = [&](const char* command) {
        if (view_) webkit_web_view_execute_editing_command(view_, command);
    };
    switch (action) {
        case MenuAction::About: {
            GtkWidget* about = gtk_about_dialog_new();
            gtk_window_set_transient_for(GTK_WINDOW(about), window);
            gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), spec_.about.name.c_str());
            gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), spec_.about.version.c_str());
            gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about), spec_.about.description.c_str());
            gtk_dialog_run(GTK_DIALOG(about));
            gtk_widget_destroy(about);
            break;
        }
        case MenuAction::Quit:
        case MenuAction::CloseWindow: gtk_window_close(window); break;
        case MenuAction::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
        case MenuAction::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
        case MenuAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
        case MenuAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
        case MenuAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
        case MenuAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
        // The window's own state, not a remembered one: the window manager or
        // the page may have changed it since.
        case MenuAction::FullScreen: set_fullscreen(!is_fullscreen()); break;
        case MenuAction::Minimise: gtk_window_iconify(window); break;
        case MenuAction::Maximise:
            if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
            else gtk_window_maximize(window);
            break;
        case MenuAction::Own:
        case MenuAction::Separator: break;
    }
}

bool WebKitWindow::is_fullscreen() {
    GdkWindow* shown = shown_window();
    return shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

double WebKitWindow::scale_factor() { return destroyed_ ? 1 : gtk_widget_get_scale_factor(window_); }

WindowPoint WebKitWindow::outer_position() {
    WindowPoint at;
    if (GtkWindow* window = gtk_window()) gtk_window_get_position(window, &at.x, &at.y);
    return at;
}

WindowSize WebKitWindow::inner_size() {
    WindowSize size;
    if (GtkWindow* window = gtk_window()) gtk_window_get_size(window, &size.width, &size.height);
    return size;
}

std::optional<MonitorInfo> WebKitWindow::current_monitor() {
    GdkWindow* shown = shown_window();
    if (!shown) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    MonitorInfo info;
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    info.position = {area.x, area.y};
    info.size = {area.width, area.height};
    info.scale_factor = gdk_monitor_get_scale_factor(monitor);
    return info;
}

void WebKitWindow::set_fullscreen(bool on) {
    GtkWindow* window = gtk_window();
    if (!window) return;
    if (on) gtk_window_fullscreen(window);
    else gtk_window_unfullscreen(window);
}

void WebKitWindow::set_min_size(std::optional<WindowSize> size) {
    GtkWindow* window = gtk_window();
    if (!window) return;
    const WindowSize least = size.value_or(WindowSize{spec_.min_width, spec_.min_height});
    GdkGeometry limits{};
    limits.min_width = least.width;
    limits.min_height = least.height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
}

void WebKitWindow::set_always_on_top(bool on) {
    if (GtkWindow* window = gtk_window()) gtk_window_set_keep_above(window, on);
}

void WebKitWindow::set_size(WindowSize size) {
    if (GtkWindow* window = gtk_window()) gtk_window_resize(window, std::max(size.width, 1), std::max(size.height, 1));
}

void WebKitWindow::set_position(WindowPoint position) {
    if (GtkWindow* window = gtk_window()) gtk_window_move(window, position.x, position.y);
}

void WebKitWindow::set_focus() {
    if (GtkWindow* window = gtk_window()) gtk_window_present(window);
}

void WebKitWindow::destroy() {
    closed_ = true;
    if (!destroyed_) gtk_widget_hide(window_);
    if (running_loop()) gtk_main_quit();
}

void WebKitWindow::start_dragging() {
    GdkWindow* shown = shown_window();
    if (!shown) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(shown)));
    if (!pointer) return;
    // The page's message arrives after its mouse-down. A click that is already
    // over must not start a move: without a window manager the toolkit moves
    // the window itself, and it would follow the pointer until the next click.
    GdkModifierType held{};
    gdk_device_get_state(pointer, shown, nullptr, &held);
    int button = 0;
    const GdkModifierType buttons[] = {GDK_BUTTON1_MASK, GDK_BUTTON2_MASK, GDK_BUTTON3_MASK, GDK_BUTTON4_MASK,
                                       GDK_BUTTON5_MASK};
    for (int i = 0; i < 5 && button == 0; ++i)
        if (held & buttons[i]) button = i + 1;
    if (button == 0) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(gtk_window(), button, x, y, GDK_CURRENT_TIME);
}

void WebKitWindow::run_page_script(std::string script) {
    post([this, script = std::move(script)] {
        if (view_)
            webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    });
}

void WebKitWindow::evaluate(std::string script, std::function<void(bool, std::string)> done) {
    if (!view_) return done(false, "окно закрыто");
    auto* callback = new std::function<void(bool, std::string)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool, std::string)>> done(
                static_cast<std::function<void(bool, std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string message = error ? error->message : "ошибка сценария";
                if (error) g_error_free(error);
                return (*done)(false, message);
            }
            char* json = jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*done)(true, text);
        },
        callback);
}

}  // namespace

std::optional<std::string> open_display() {
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] { opened = gtk_init_check(nullptr, nullptr); });
    if (opened) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return "нет графического экрана: не задана переменная DISPLAY (или WAYLAND_DISPLAY)";
    return std::string("не удалось подключиться к графическому экрану ") + (display && *display ? display : wayland);
}

void quit_on_termination_signals() {
    // GLib takes the signal in a handler of its own and runs the callback on
    // the main context, where quitting the loop is allowed.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int number : {SIGTERM, SIGINT}) g_unix_signal_add(number, on_termination_signal, nullptr);
    });
}

std::unique_ptr<DesktopWindow> create_desktop_window(WindowSpec spec) {
    return std::make_unique<WebKitWindow>(std::move(spec));
}

}  // namespace vrk::platform
