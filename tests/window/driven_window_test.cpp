// The real window driven as a user drives it: WebKitWebDriver starts the
// built executable under the test's display, finds the rail and clicks it.
// What the harness itself must get right: the session reaches the window's
// one view, clicks land and the page answers them.
#include <gtest/gtest.h>

#include "tests/support/private_bus.hpp"
#include "tests/window/driven_window.hpp"

namespace vrk {
namespace {

TEST(DrivenWindow, TheRailAnswersAClickAndTheWindowIsPhotographed) {
    test::PrivateBus bus;
    test::DrivenWindow window({bus.address()});
    auto& page = window.page();
    EXPECT_EQ(page.execute("return location.origin + ' ' + document.documentElement.dataset.shell"),
              "vrk://localhost desktop");

    page.click(page.wait_for("nav.rail button[aria-label='Настройки']"));
    const auto dialog = page.wait_for("[role='dialog'][aria-label='Настройки']");
    EXPECT_NE(page.text(dialog).find("Ящиков пока нет."), std::string::npos);

    const auto shot = test::test_output_folder("DrivenWindow") / "settings-opened.png";
    page.screenshot(shot);
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

}  // namespace
}  // namespace vrk

namespace vrk {
namespace {

// The desktop starts the program with a mailto link; with no mailbox yet the
// letter cannot be written, so the window asks for one first.
TEST(DrivenWindow, AMailtoLinkOnTheCommandLineAsksForAMailboxFirst) {
    test::PrivateBus bus;
    test::DrivenWindow window({bus.address(), {"mailto:boss@firm.ru?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"}});
    auto& page = window.page();
    page.wait_for("[role='status']", "Подключите ящик — письмо откроется после этого");
    page.wait_for("[aria-labelledby='add-mailbox-title']");
}

}  // namespace
}  // namespace vrk
