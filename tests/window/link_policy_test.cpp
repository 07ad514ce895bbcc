// Where the window may go: the top frame stays on the page's origin, followed
// web, mail and telephone links go to the system, frames may show web pages,
// and file or unknown addresses are refused.
#include <gtest/gtest.h>

#include "app/window/link_policy.hpp"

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
        {"vrk://localhost/index.html", NavigationKind::TopLevelLoad, NavigationDecision::Follow},
        {"vrk://localhost", NavigationKind::TopLevelLoad, NavigationDecision::Follow},
        {"vrk://localhostile/", NavigationKind::TopLevelLoad, NavigationDecision::Refuse},
        {"https://example.ru/", NavigationKind::TopLevelLoad, NavigationDecision::Refuse},
        {"https://example.ru/", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"http://example.ru/", NavigationKind::NewWindow, NavigationDecision::OpenOutside},
        {"HTTPS://example.ru/", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"https://bot.example.ru/app", NavigationKind::OtherLoad, NavigationDecision::Follow},  // a frame
        {"mailto:boss@example.ru", NavigationKind::OtherLoad, NavigationDecision::OpenOutside},
        {"tel:+70000000000", NavigationKind::LinkClick, NavigationDecision::OpenOutside},
        {"about:blank", NavigationKind::OtherLoad, NavigationDecision::Follow},
        {"data:text/html,x", NavigationKind::OtherLoad, NavigationDecision::Follow},
        {"data:text/html,x", NavigationKind::NewWindow, NavigationDecision::Refuse},
        {"vrk://localhost/x", NavigationKind::NewWindow, NavigationDecision::Refuse},
        {"file:///etc/passwd", NavigationKind::LinkClick, NavigationDecision::Refuse},
        {"ftp://example.ru/x", NavigationKind::OtherLoad, NavigationDecision::Refuse},
        {"asset://localhost/%2Ftmp%2Fx", NavigationKind::TopLevelLoad, NavigationDecision::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(window::decide_navigation(c.uri, c.kind), c.decision);
    }
}

}  // namespace
}  // namespace vrk
