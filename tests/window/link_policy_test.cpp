// Where the window may go: the top frame stays on the page's origin, followed
// web, mail and telephone links go to the system, forms send nothing outside,
// frames may show web pages, and file or unknown addresses are refused. In the
// real window: a script's or a frame's form's load of an outside page in the
// top frame reaches no server and leaves the page as it was, the page's policy
// lets it fetch nothing outside but pictures, and a frame still shows a web page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/window/link_policy.hpp"
#include "tests/support/web_responder.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

using platform::NavigationDecision;
using platform::NavigationKind;

TEST(LinkPolicy, DecisionsByAddressAndKind) {
    struct Case {
        const char* uri;
        NavigationKind kind;
        NavigationDecision decision;
    };
    const Case cases[] = {
        {"vrk://localhost/index.html", NavigationKind::OtherLoad, NavigationDecision::Follow},
        {"vrk://localhost", NavigationKind::LinkClick, NavigationDecision::Follow},
        {"vrk://localhost/x", NavigationKind::FormSubmit, NavigationDecision::Follow},
        {"vrk://localhostile/", NavigationKind::LinkClick, NavigationDecision::Refuse},
        {"https://example.ru/", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"http://example.ru/", NavigationKind::NewWindow, NavigationDecision::OpenOutside},
        {"HTTPS://example.ru/", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"https://bot.example.ru/app", NavigationKind::OtherLoad, NavigationDecision::Follow},  // a frame
        // A form's fields never leave: not to a server, not to the browser.
        {"http://127.0.0.1:8080/collect", NavigationKind::FormSubmit, NavigationDecision::Refuse},
        {"https://example.ru/search?q=x", NavigationKind::FormSubmit, NavigationDecision::Refuse},
        {"mailto:boss@example.ru", NavigationKind::FormSubmit, NavigationDecision::Refuse},
        {"mailto:boss@example.ru", NavigationKind::OtherLoad, NavigationDecision::OpenOutside},
        {"tel:+70000000000", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"about:blank", NavigationKind::OtherLoad, NavigationDecision::Follow},
        {"data:text/html,x", NavigationKind::OtherLoad, NavigationDecision::Follow},
        {"data:text/html,x", NavigationKind::NewWindow, NavigationDecision::Refuse},
        {"vrk://localhost/x", NavigationKind::NewWindow, NavigationDecision::Refuse},
        {"file:///etc/passwd", NavigationKind::LinkClick, NavigationDecision::Refuse},
        {"ftp://example.ru/x", NavigationKind::OtherLoad, NavigationDecision::Refuse},
        {"asset://localhost/%2Ftmp%2Fx", NavigationKind::OtherLoad, NavigationDecision::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(window::decide_navigation(c.uri, c.kind), c.decision);
    }
}

}  // namespace
}  // namespace vrk

namespace vrk {
namespace {

// What the view reports of its navigations, seen through emission hooks: they
// run before the window's own handlers, which end some of these emissions.
class NavigationLog {
public:
    NavigationLog() {
        hooks_ = {add("decide-policy", &NavigationLog::on_asked), add("load-failed", &NavigationLog::on_failed),
                  add("load-changed", &NavigationLog::on_changed)};
    }
    ~NavigationLog() {
        for (const auto& [signal, id] : hooks_) g_signal_remove_emission_hook(signal, id);
    }
    NavigationLog(const NavigationLog&) = delete;
    NavigationLog& operator=(const NavigationLog&) = delete;

    std::vector<std::string> asked;   // every navigation the window was asked about
    std::vector<std::string> failed;  // top-frame loads that failed, stopped ones among them
    int finished = 0;                 // top-frame loads that ended, failed or not

    bool was_asked(const std::string& uri) const { return std::find(asked.begin(), asked.end(), uri) != asked.end(); }

private:
    using Hook = gboolean (*)(GSignalInvocationHint*, guint, const GValue*, gpointer);
    std::pair<guint, gulong> add(const char* name, Hook hook) {
        const guint signal = g_signal_lookup(name, WEBKIT_TYPE_WEB_VIEW);
        return {signal, g_signal_add_emission_hook(signal, 0, hook, this, nullptr)};
    }
    static gboolean on_asked(GSignalInvocationHint*, guint, const GValue* values, gpointer log) {
        auto* decision = g_value_get_object(&values[1]);
        if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            static_cast<NavigationLog*>(log)->asked.emplace_back(
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        }
        return TRUE;
    }
    static gboolean on_failed(GSignalInvocationHint*, guint, const GValue* values, gpointer log) {
        static_cast<NavigationLog*>(log)->failed.emplace_back(g_value_get_string(&values[2]));
        return TRUE;
    }
    static gboolean on_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer log) {
        if (g_value_get_enum(&values[1]) == WEBKIT_LOAD_FINISHED) ++static_cast<NavigationLog*>(log)->finished;
        return TRUE;
    }
    std::vector<std::pair<guint, gulong>> hooks_;
};

// The application's window with a web server of its own on loopback, which
// counts every connection made to it.
class WindowBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& failure = test::VirtualDisplay::start();
        ASSERT_FALSE(failure.has_value()) << *failure;
        window = std::make_unique<test::WindowUnderTest>(table, placeholder.table(), std::filesystem::path(), policy());
    }
    virtual std::string_view policy() const { return {}; }

    std::string outside(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(site.port()) + path; }

    // Still the application's page, in the view and in the page's own eyes.
    void expect_on_the_page() {
        EXPECT_STREQ(webkit_web_view_get_uri(window->view()), "vrk://localhost/index.html");
        EXPECT_EQ(window->eval("location.href"), "\"vrk://localhost/index.html\"");
        EXPECT_EQ(window->eval("document.getElementById('bridge-state') !== null"), "true");
    }

    commands::CommandTable table;
    test::OwnedAssetTable placeholder{test::placeholder_files()};
    test::WebResponder site;
    std::unique_ptr<test::WindowUnderTest> window;
};

TEST_F(WindowBoundary, AScriptCannotTakeTheTopFrameOutside) {
    site.answer("/top", {200, "<h1>снаружи</h1>", {"Content-Type: text/html"}});
    NavigationLog log;
    window->eval("location.href = '" + outside("/top") + "'; 0");
    ASSERT_TRUE(test::pump_until([&] { return log.finished > 0; })) << "the load neither ended nor failed";
    EXPECT_EQ(log.failed, std::vector<std::string>{outside("/top")});  // stopped, and no error page put in its place
    EXPECT_EQ(site.connections(), 0);
    expect_on_the_page();
}

TEST_F(WindowBoundary, AFormAimedAtTheTopFromAFrameSendsNothing) {
    site.answer("/post", {200, "<h1>снаружи</h1>", {"Content-Type: text/html"}});
    NavigationLog log;
    // A frame of the page's own origin (about:blank inherits it) whose form
    // carries a field to an outside server in the top frame's place.
    window->eval(R"(
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const form = frame.contentDocument.createElement('form');
      form.method = 'POST';
      form.target = '_top';
      form.action = ')" + outside("/post") + R"(';
      const field = frame.contentDocument.createElement('input');
      field.name = 'letter';
      field.value = 'текст письма';
      form.append(field);
      frame.contentDocument.body.append(form);
      form.submit();
      0)");
    ASSERT_TRUE(test::pump_until([&] { return log.was_asked(outside("/post")); }));
    // The window answers while it is asked; the page, asked after, has its
    // frame and form where they were.
    EXPECT_EQ(window->eval("document.querySelector('iframe').contentDocument.forms.length"), "1");
    // A later top-frame load, which the rules stop, shows that the form's load
    // never started: had it, it would have ended, failed or been cancelled first.
    window->eval("location.href = '" + outside("/after") + "'; 0");
    ASSERT_TRUE(test::pump_until([&] { return log.finished > 0; }));
    EXPECT_EQ(log.failed, std::vector<std::string>{outside("/after")});
    EXPECT_EQ(site.connections(), 0);
    expect_on_the_page();
}

TEST_F(WindowBoundary, ThePageReachesNoServerButAPictureDoes) {
    site.answer("/picture.png", {404, "", {}});
    EXPECT_EQ(window->await_js("fetch('" + outside("/data") + "').then(() => 'fetched')"),
              R"({"error":"TypeError: Load failed"})");
    EXPECT_EQ(site.connections(), 0);
    // A letter's picture, once the user lets it show.
    window->eval("window.__picture = ''; const picture = new Image(); picture.onload = picture.onerror = e => "
                 "{ window.__picture = e.type; }; picture.src = '" + outside("/picture.png") + "'; 0");
    ASSERT_TRUE(test::pump_until([&] { return window->eval("window.__picture") != "\"\""; }));
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/picture.png");
}

// A page whose policy lets its frames show loopback pages: the top frame is
// held, the frames are not.
class FramesInWindow : public WindowBoundary {
    std::string_view policy() const override { return "default-src 'self'; frame-src 'self' about: http:"; }
};

TEST_F(FramesInWindow, AFrameShowsAWebPageWhileTheTopStays) {
    site.answer("/bot", {200, "<h1>бот</h1>", {"Content-Type: text/html"}});
    window->eval("const frame = document.createElement('iframe'); frame.src = '" + outside("/bot") +
                 "'; document.body.append(frame); 0");
    ASSERT_TRUE(test::pump_until([&] { return site.requests().size() == 1; }));
    EXPECT_EQ(site.requests()[0].target, "/bot");
    expect_on_the_page();
}

}  // namespace
}  // namespace vrk
