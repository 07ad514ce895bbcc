// Reading mail in the real window: a Dovecot mailbox the test fills is connected
// and synchronised, the list groups and counts its conversations, a long thread
// folds, "от:" narrows the list, opening a letter marks it read on the server,
// and a move to the trash undone at once leaves the server untouched. The
// hostile letters of the page's tests, delivered through Dovecot, open without
// running script or reaching the loopback server that stands for their senders.
// The search box suggests the synced letters' people, and a letter becomes a task.
// A letter's files show their kind and open through the desktop's opener; the
// model's analysis of a thread opens its report; on a narrow window the
// conversation assistant waits behind its button.
// A letter in the server's trash is counted there and keeps the trash on its letters.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/json/strict_parse.hpp"
#include "tests/support/llm_replies.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/test_sources.hpp"
#include "tests/support/web_responder.hpp"
#include "tests/window/mailbox_window.hpp"
#include "tests/window/window_model.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "anna@kordant-mail.test";
constexpr const char* kPassword = "пароль чтения";
constexpr int kSingles = 20;
constexpr int kThreadLetters = 6;

std::string date_of_day(int day) { return "Thu, " + std::to_string(day) + " Mar 2026 10:00:00 +0000"; }

// Twenty letters of their own, three of them from one sender, and one thread of six.
std::vector<std::string> mailbox_letters() {
    std::vector<std::string> letters;
    for (int n = 1; n <= kSingles; ++n) {
        test::LetterParts parts{.message_id = "single-" + std::to_string(n) + "@kordant-mail.test",
                                .subject = "Вопрос номер " + std::to_string(n), .body = "Текст письма " + std::to_string(n),
                                .date = date_of_day(1 + n % 9)};
        if (n <= 3) parts.from = "Игорь Белов <belov@remont.test>";
        letters.push_back(test::letter_of(parts));
    }
    for (int n = 1; n <= kThreadLetters; ++n)
        letters.push_back(test::letter_of({.message_id = "thread-" + std::to_string(n) + "@kordant-mail.test",
                                           .subject = std::string(n == 1 ? "" : "Re: ") + "Смета на ремонт",
                                           .body = "Ответ " + std::to_string(n),
                                           .references = n == 1 ? "" : "thread-" + std::to_string(n - 1) + "@kordant-mail.test",
                                           .date = date_of_day(10 + n)}));
    return letters;
}

class MailViewsWindow : public ::testing::Test {
protected:
    // `also_trusted`: the model fake's CA in PEM, when the test has one.
    void start(const std::vector<std::string>& letters, const std::string& also_trusted = {}) {
        ASSERT_EQ(peers_.start(kLogin, kPassword, letters, also_trusted), "");
    }

    test::WebDriverSession& page() { return peers_.window->page(); }

    // Connects the mailbox through the page's own command and waits for the list to fill.
    void connect() {
        auto& page = this->page();
        // A fresh start with no mailbox invites adding one and reports no error.
        page.wait_for("section.welcome button", "Подключить ящик");
        peers_.put_off_demo_banner();
        // The page asked for its mailboxes at start; an answer to the same question asked now comes after that one.
        page.execute("window.__asked = false; window.__VRK__.invoke('accounts', {}).finally(() => (window.__asked = true));");
        ASSERT_TRUE(page.wait_until([&] { return page.execute("return window.__asked").get<bool>(); }));
        page.execute("return new Promise((r) => requestAnimationFrame(() => r()))");
        EXPECT_FALSE(page.find(".toast.error").has_value()) << page.text(*page.find(".toast.error"));
        const auto servers = "{imapHost: '127.0.0.1', imapPort: " + std::to_string(imap().port()) +
                             ", smtpHost: '127.0.0.1', smtpPort: 1, caldav: ''}";
        page.execute("window.__added = null; window.__VRK__.invoke('add_account_password', {provider: 'custom', email: '" +
                     std::string(kLogin) + "', password: '" + kPassword + "', label: 'Работа', servers: " + servers +
                     "}).then(() => (window.__added = 'ok'), (e) => (window.__added = String(e)));");
        ASSERT_TRUE(page.wait_until([&] { return !page.execute("return window.__added").is_null(); }));
        ASSERT_EQ(page.execute("return window.__added").get<std::string>(), "ok");
    }

    // A list row by its subject, read from the page's text rather than the driver's rendering of the row.
    test::PageElement row(const std::string& subject) {
        auto& page = this->page();
        const std::string find = "return [...document.querySelectorAll('.mail-list .row')].findIndex((r) => "
                                 "r.querySelector('.subject')?.textContent === arguments[0])";
        const bool came = page.wait_until([&] { return page.execute(find, json::Value::array({subject})).get<int>() >= 0; });
        if (!came) throw std::runtime_error("no row " + subject);
        return page.find_all(".mail-list .row").at(page.execute(find, json::Value::array({subject})).get<int>());
    }

    std::vector<std::string> headings() {
        return page().execute("return [...document.querySelectorAll('.mail-list h2.group')].map((h) => h.textContent)")
            .get<std::vector<std::string>>();
    }

    test::DovecotServer& imap() { return *peers_.imap; }

    test::MailboxWindow peers_;
};

TEST_F(MailViewsWindow, ListsGroupsFoldsNarrowsMarksReadAndUndoesAMove) {
    start(mailbox_letters());
    connect();
    auto& page = this->page();
    const auto shots = test::test_output_folder("MailViewsWindow");
    page.wait_for(".mail-list .count", "21 переписка");
    EXPECT_EQ(headings(), std::vector<std::string>{"Март 2026"});
    // The first conversation opens on its own, without being marked read.
    page.wait_for(".reader h2");
    EXPECT_TRUE(test::seen_uids(imap(), kLogin, kPassword).empty());
    page.screenshot(shots / "inbox.png");

    page.click(page.wait_for("[aria-label='Как показывать письма'] [role='radio']", "Письма"));
    page.wait_for(".mail-list .count", "26 писем");
    page.click(page.wait_for("[aria-label='Как показывать письма'] [role='radio']", "Цепочки"));
    page.wait_for(".mail-list .count", "21 переписка");

    // The thread of six shows its first letter, one fold for three and the last two; opening it reads it.
    page.click(row("Re: Смета на ремонт"));
    page.wait_for(".reader .fold", "Ещё 3 письма");
    EXPECT_EQ(page.find_all(".reader .card").size(), 3u);
    ASSERT_TRUE(page.wait_until([&] { return test::seen_uids(imap(), kLogin, kPassword).size() == kThreadLetters; }))
        << test::seen_uids(imap(), kLogin, kPassword).size();
    page.screenshot(shots / "thread.png");

    // The space after the address finishes it.
    page.type(page.wait_for("#search"), "от: belov@remont.test ");
    page.wait_for(".mail-list .count", "3 найдено");
    page.wait_for(".mail-list .chip", "belov@remont.test");
    EXPECT_EQ(page.find_all(".mail-list .row").size(), 3u);
    page.click(page.wait_for("button[aria-label='Снять фильтр по отправителю']"));
    page.wait_for(".mail-list .count", "21 переписка");

    // A letter moved to the trash and brought back at once never leaves the server's inbox:
    // it keeps its UID, which reading it again shows.
    page.click(row("Вопрос номер 20"));
    page.wait_for(".reader h2", "Вопрос номер 20");
    ASSERT_TRUE(page.wait_until([&] { return test::seen_uids(imap(), kLogin, kPassword).size() == kThreadLetters + 1; }));
    const auto seen_before = test::seen_uids(imap(), kLogin, kPassword);
    page.click(page.wait_for(".reader button[title='В корзину (Delete)']"));
    page.wait_for(".toast", "Удалено — письмо в корзине");
    page.wait_for(".mail-list .count", "20 переписок");
    page.click(page.wait_for(".toast button", "Отменить"));
    page.wait_for(".toast", "Возвращено");
    page.wait_for(".mail-list .count", "21 переписка");
    row("Вопрос номер 20");
    // The letter after the moved one opens in its place and may be marked read by now;
    // every letter read before keeps its UID in the inbox.
    const auto seen_after = test::seen_uids(imap(), kLogin, kPassword);
    EXPECT_TRUE(std::includes(seen_after.begin(), seen_after.end(), seen_before.begin(), seen_before.end()));
    EXPECT_LE(seen_after.size(), seen_before.size() + 1);
    page.screenshot(shots / "after-undo.png");
}

// The search box suggests the people of the synced letters and picking one narrows the list
// to their letters; the letter menu turns a letter into a task tied to it.
TEST_F(MailViewsWindow, SuggestsCorrespondentsAndMakesATaskFromALetter) {
    start(mailbox_letters());
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", "21 переписка");

    page.type(page.wait_for("#search"), "бел");
    const auto from_belov = page.wait_for("[aria-label='Подсказки'] [role='option']", "От Игорь Белов");
    EXPECT_NE(page.text(from_belov).find("belov@remont.test"), std::string::npos);
    EXPECT_NE(page.text(from_belov).find("письма от него: 3"), std::string::npos);
    EXPECT_TRUE(page.find("[aria-label='Подсказки'] .avatar").has_value());
    page.click(from_belov);
    page.wait_for(".mail-list .count", "3 найдено");
    EXPECT_EQ(page.find_all(".mail-list .row").size(), 3u);

    const std::string subject =
        page.execute("return document.querySelector('.mail-list .row .subject').textContent").get<std::string>();
    ASSERT_FALSE(subject.empty());
    page.execute("const row = document.querySelector('.mail-list .row'); const box = row.getBoundingClientRect();"
                 "row.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: box.x + 20, clientY: box.y + 10}));");
    page.click(page.wait_for("[role='menu'] [role='menuitem']", "Сделать задачей"));
    page.wait_for("[role='dialog'][aria-label='Задача из письма — что сделать?']");
    EXPECT_EQ(page.execute("return document.querySelector('[role=\"dialog\"] input').value").get<std::string>(), subject);
    page.click(page.wait_for("[role='dialog'] button", "Создать задачу"));
    page.wait_for(".toast", "Задача создана — в «Задачах», со ссылкой на письмо");

    const auto tasks = page.execute("return window.__VRK__.invoke('tasks', {})");
    ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
    EXPECT_EQ(tasks[0]["title"], subject);
    EXPECT_EQ(tasks[0]["source"], "mail");
    EXPECT_FALSE(tasks[0]["messageId"].is_null());
}

// A link to a letter by its Message-ID opens it in the inbox once the mailboxes are known,
// and marks it read on the server; a Message-ID this device does not have says so.
TEST_F(MailViewsWindow, DeepLinkOpensTheLetterByItsMessageId) {
    start(mailbox_letters());
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", "21 переписка");
    page.wait_for(".reader h2");
    ASSERT_TRUE(test::seen_uids(imap(), kLogin, kPassword).empty());

    page.execute("location.search = '?open=mail&mid=' + encodeURIComponent('<single-5@kordant-mail.test>')");
    page.wait_for(".reader h2", "Вопрос номер 5");
    ASSERT_TRUE(page.wait_until([&] { return test::seen_uids(imap(), kLogin, kPassword).size() == 1; }));
    EXPECT_FALSE(page.find(".toast.error").has_value());

    page.execute("location.search = '?open=mail&mid=nowhere@kordant-mail.test'");
    page.wait_for(".toast", "Этого письма нет в почте на этом устройстве");
    // The link is taken once: the page's next start does not ask again.
    page.execute("location.search = ''");
    page.wait_for(".mail-list .count", "21 переписка");
    EXPECT_TRUE(page.execute("return sessionStorage.getItem('vrk.openMid')").is_null());
}

// Drafts deleted in the application wait in the trash's second tab: the deletion notice
// undoes at once, and the trash, holding no letters, opens on that tab and restores.
TEST_F(MailViewsWindow, ApplicationTrashUndoesAndRestoresDeletedDrafts) {
    start(mailbox_letters());
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", "21 переписка");
    for (const char* subject : {"Смета для Игоря", "План работ"}) {
        page.execute(std::string("window.__VRK__.invoke('save_draft', {id: null, accountId: null, mode: 'new', sourceId: null, payload: '{}', subject: '") +
                     subject + "', recipients: 'belov@remont.test'})");
    }
    const auto shots = test::test_output_folder("MailViewsWindow");
    page.click(page.wait_for("button[title^='Папки почты']"));
    page.click(page.wait_for("button[aria-label='Черновики']"));
    page.wait_for("[data-section='drafts']", "План работ");

    const auto delete_draft = [&](const std::string& subject) {
        const int at = page.execute("return [...document.querySelectorAll('button[aria-label=\"Удалить черновик\"]')].findIndex((b) => "
                                    "b.parentElement.textContent.includes(arguments[0]))", json::Value::array({subject})).get<int>();
        ASSERT_GE(at, 0) << subject;
        page.click(page.find_all("button[aria-label='Удалить черновик']").at(at));
    };
    delete_draft("Смета для Игоря");
    page.click(page.wait_for(".toast", "Черновик «Смета для Игоря» — в корзине"));
    page.click(page.wait_for(".toast button", "Отменить"));
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("return window.__VRK__.invoke('drafts', {}).then((d) => d.length)").get<int>() == 2;
    }));
    // The view shows the restored draft again before the next one is picked by its place in the list:
    // a list redrawn between finding the button and clicking it would delete the wrong draft.
    page.wait_for("[data-section='drafts']", "Смета для Игоря");

    delete_draft("План работ");
    page.wait_for(".toast", "Черновик «План работ» — в корзине");
    page.click(page.wait_for("button[aria-label='Корзина']"));
    page.wait_for(".app-trash [role='tab'][aria-selected='true']", "Удалённое в Корданте · 1");
    const auto entry = page.wait_for(".app-trash .row", "План работ");
    EXPECT_NE(page.text(entry).find("Черновик"), std::string::npos);
    EXPECT_NE(page.text(entry).find("осталось 30 дн."), std::string::npos);
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(shots / "app-trash.png");
    page.click(page.wait_for(".app-trash .row button", "Вернуть"));
    page.wait_for(".toast", "Черновик «План работ» — на месте");
    page.wait_for(".app-trash .empty", "Пусто — удалённое в приложении появится здесь.");
    EXPECT_EQ(page.execute("return window.__VRK__.invoke('drafts', {}).then((d) => d.length)").get<int>(), 2);
    page.click(page.wait_for(".app-trash [role='tab']", "Письма · 0"));
    page.wait_for(".mail-list [role='tab'][aria-selected='true']", "Письма");
}

// A letter moved to the trash is counted in the rail, and the trash holding it opens on its
// letters although a draft deleted in the application waits there too.
TEST_F(MailViewsWindow, TrashHoldingALetterCountsItAndOpensOnItsLetters) {
    start(mailbox_letters());
    test::create_folder(imap(), kLogin, kPassword, "Trash");
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", "21 переписка");
    page.execute("return window.__VRK__.invoke('save_draft', {id: null, accountId: null, mode: 'new', sourceId: null, payload: '{}', "
                 "subject: 'План работ', recipients: 'belov@remont.test'}).then((id) => window.__VRK__.invoke('trash_draft', {id}))");
    page.click(row("Вопрос номер 20"));
    page.wait_for(".reader h2", "Вопрос номер 20");
    page.click(page.wait_for(".reader button[title='В корзину (Delete)']"));
    page.wait_for(".toast", "Удалено — письмо в корзине");
    const std::string counted = "return document.querySelector(\"button[aria-label='Корзина'] .dot\")?.title ?? ''";
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute(counted).get<std::string>() == "В корзине: писем 1, удалённого в Корданте 1";
    })) << page.execute(counted).get<std::string>();
    page.click(page.wait_for("button[aria-label='Корзина']"));
    page.wait_for(".mail-list [role='tab'][aria-selected='true']", "Письма · 1");
    page.wait_for(".mail-list [role='tab']", "Удалённое в Корданте · 1");
    row("Вопрос номер 20");
}

// The page's hostile letters, each delivered as an HTML letter whose sender's host is a
// loopback server: opening every one runs no script, and no request reaches that server.
TEST_F(MailViewsWindow, HostileLettersOpenWithoutScriptOrRequests) {
    test::WebResponder sender;
    const auto host = "127.0.0.1:" + std::to_string(sender.port());
    const auto folder = test::test_sources().parent_path() / "frontend" / "tests" / "letters";
    std::vector<std::string> files;
    {
        std::ifstream table(folder / "hostile.json");
        std::stringstream text;
        text << table.rdbuf();
        const auto table_value = json::parse_strict(text.str());
        ASSERT_TRUE(table_value.ok());
        for (const auto& row : *table_value) files.push_back(row["file"].get<std::string>());
    }
    ASSERT_FALSE(files.empty());
    std::vector<std::string> letters;
    for (std::size_t n = 0; n < files.size(); ++n) {
        std::ifstream in(folder / files[n]);
        std::stringstream body;
        body << in.rdbuf();
        std::string html = body.str();
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{{host}}", "http://" + host}, {"{{hostname}}", host}})
            for (auto at = html.find(mark); at != std::string::npos; at = html.find(mark, at + value.size())) html.replace(at, mark.size(), value);
        letters.push_back(test::letter_of({.message_id = "hostile-" + std::to_string(n) + "@kordant-mail.test",
                                           .subject = "Письмо " + files[n], .body = html, .date = date_of_day(1 + static_cast<int>(n)),
                                           .content_type = "text/html"}));
    }
    start(letters);
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", std::to_string(files.size()));
    page.execute("window.__errs = []; window.addEventListener('error', (e) => window.__errs.push(String(e.message))); window.addEventListener('unhandledrejection', (e) => window.__errs.push(String(e.reason)));");
    const auto start_url = page.execute("return location.href").get<std::string>();
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        page.click(row("Письмо " + file));
        page.wait_for(".reader h2", "Письмо " + file);
        // Each letter is seen in its own form, as the sender made it.
        if (const auto as_sent = page.find(".reader [aria-label='Вид письма'] [role='radio']:last-child")) page.click(*as_sent);
        page.wait_for(".reader [data-letter-body]");
        page.execute("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
        EXPECT_TRUE(page.execute("return window.__letterRan ?? null").is_null());
    }
    EXPECT_EQ(page.execute("return location.href").get<std::string>(), start_url);
    EXPECT_EQ(page.execute("return window.__errs").dump(), "[]");
    // A picture of our own closes the round: everything the letters asked for came before it.
    page.execute("new Image().src = 'http://" + host + "/closing';");
    ASSERT_TRUE(page.wait_until([&] { return !sender.requests().empty(); }));
    std::vector<std::string> asked;
    for (const auto& r : sender.requests()) asked.push_back(r.target);
    EXPECT_EQ(asked, std::vector<std::string>{"/closing"});
}

// A synced letter's files each show the icon of their kind and their size; the open button
// writes the file and hands it to the desktop's opener, here a stand-in that only records it.
TEST_F(MailViewsWindow, AttachmentsShowTheirKindAndOpenThroughTheDesktop) {
    const std::string pdf = "%PDF-1.4\n" + std::string(2500, '%');
    const std::string table = "PK\x03\x04 таблица сметы";
    const auto bin = peers_.temp.path() / "bin";
    const auto opened = peers_.temp.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    peers_.window_env["PATH"] = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    start({test::letter_of({.message_id = "files-1@kordant-mail.test", .subject = "Смета и график", .body = "Смета и график во вложении.",
                            .files = {{"Смета.pdf", "application/pdf", pdf},
                                      {"График.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", table}}})});
    connect();
    auto& page = this->page();
    page.wait_for(".reader h2", "Смета и график");
    page.wait_for(".reader .files h3", "Вложения · 2");
    // Each file: its kind, the icon drawn for that kind, its name and its size.
    const auto files = page.execute(
        "return [...document.querySelectorAll('.reader .files .file')].map((f) => [f.dataset.kind, "
        "f.querySelector('.kind svg')?.getAttribute('class') ?? '', f.querySelector('.name').textContent, f.querySelector('small').textContent])");
    ASSERT_EQ(files.size(), 2u) << files.dump();
    EXPECT_EQ(files[0][0], "document");
    EXPECT_NE(files[0][1].get<std::string>().find("lucide-file-text"), std::string::npos) << files.dump();
    EXPECT_EQ(files[0][2], "Смета.pdf");
    EXPECT_EQ(files[0][3], "2 КБ");
    EXPECT_EQ(files[1][0], "table");
    EXPECT_NE(files[1][1].get<std::string>().find("lucide-file-spreadsheet"), std::string::npos) << files.dump();
    EXPECT_EQ(files[1][2], "График.xlsx");
    EXPECT_EQ(files[1][3], "1 КБ");
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("MailViewsWindow") / "attachments.png");

    const auto read_file = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto recorded = [&] {
        std::vector<std::string> lines;
        std::istringstream text(read_file(opened));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    };
    // The open button, then the other file by its name: each is written whole among the
    // program's own files, not saved to Downloads, and opened.
    const auto own_files = (peers_.window->home() / "state").string() + "/";
    page.click(page.wait_for(".reader .files button[aria-label='Открыть График.xlsx']"));
    ASSERT_TRUE(page.wait_until([&] { return recorded().size() == 1; })) << read_file(opened);
    EXPECT_TRUE(recorded()[0].starts_with(own_files)) << recorded()[0];
    EXPECT_EQ(std::filesystem::path(recorded()[0]).filename(), "График.xlsx");
    EXPECT_EQ(read_file(recorded()[0]), table);
    // The names are read from the page: the driver's rendering of a clipped button reads empty.
    page.click(page.find_all(".reader .files .file .name").at(0));
    ASSERT_TRUE(page.wait_until([&] { return recorded().size() == 2; })) << read_file(opened);
    EXPECT_TRUE(recorded()[1].starts_with(own_files)) << recorded()[1];
    EXPECT_EQ(std::filesystem::path(recorded()[1]).filename(), "Смета.pdf");
    EXPECT_EQ(read_file(recorded()[1]), pdf);
    EXPECT_FALSE(page.find(".reader .card .note").has_value()) << page.text(*page.find(".reader .card .note"));
}

// "Найти встречи и задачи (модель)" in the letter's task menu asks the mailbox's model (the
// provider fake) about the thread and opens "Разбор переписки" with what it answered.
TEST_F(MailViewsWindow, ThreadAnalysisOpensTheReportOfTheModelsAnswer) {
    test::TestCa ca(peers_.temp.path(), "Model CA", "model-ca");
    test::WindowModel model(ca);
    const std::string answer =
        R"(Нашёл: [{"kind":"meeting","title":"Встреча по смете","date":"2040-03-25","time":"15:00","with":"Игорь",)"
        R"("quote":"встретимся 25 марта 2040 в 15:00","letter":1},)"
        R"({"kind":"promise_theirs","title":"Прислать акт","date":"2025-03-01","time":null,"with":"Игорь",)"
        R"("quote":"акт пришлю 1 марта 2025","letter":1}])";
    model.server.script("POST /v1/chat/completions", {test::openai_answer(answer, "gpt-window")});
    start({test::letter_of({.message_id = "plan-1@kordant-mail.test", .subject = "Смета на ремонт",
                            .body = "Анна, встретимся 25 марта 2040 в 15:00 по смете. Акт пришлю 1 марта 2025.",
                            .from = "Игорь Белов <belov@remont.test>"})},
          ca.ca_pem());
    // The search of new letters after a sync would ask the model first; this test asks it by hand.
    page().wait_for("section.welcome button", "Подключить ящик");
    peers_.invoke("set_setting", "{key: 'proposals_auto', value: '0'}");
    connect();
    auto& page = this->page();
    page.wait_for(".reader h2", "Смета на ремонт");
    page.click(page.wait_for(".reader button[title='Задача или предложение из письма']"));
    page.click(page.wait_for("[role='menu'] [role='menuitem']", "Найти встречи и задачи (модель)"));

    const auto dialog = page.wait_for("[role='dialog'][aria-label='Разбор переписки']");
    page.wait_for(".reader .card .note", "Найдено: 1 — в «Предложениях»");
    // The thread went to the fake, the one model of this mailbox.
    const auto asked = model.server.requests_to("POST /v1/chat/completions");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].body.find("встретимся 25 марта 2040"), std::string::npos) << asked[0].body;

    const auto text = page.text(dialog);
    EXPECT_NE(text.find("Добавлено предложений: 1. Писем в цепочке: 1, последнее — от Игорь Белов <belov@remont.test>."), std::string::npos) << text;
    EXPECT_NE(text.find("Что нашла модель gpt-window"), std::string::npos) << text;
    const auto items = page.execute(
        "return [...document.querySelectorAll('[role=\"dialog\"] .items li')].map((li) => [li.textContent, li.classList.contains('dropped')])");
    ASSERT_EQ(items.size(), 2u) << items.dump();
    const auto item = [&](std::size_t n) { return items[n][0].get<std::string>(); };
    EXPECT_NE(item(0).find("Встреча — Встреча по смете"), std::string::npos) << item(0);
    EXPECT_NE(item(0).find("«встретимся 25 марта 2040 в 15:00»"), std::string::npos) << item(0);
    EXPECT_NE(item(0).find("добавлено"), std::string::npos) << item(0);
    EXPECT_EQ(items[0][1], false);
    EXPECT_NE(item(1).find("Вам обещали — Прислать акт"), std::string::npos) << item(1);
    EXPECT_NE(item(1).find("отброшено"), std::string::npos) << item(1);
    EXPECT_EQ(items[1][1], true);
    EXPECT_EQ(page.execute("return document.querySelector('[role=\"dialog\"] details pre').textContent").get<std::string>(), answer);
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("MailViewsWindow") / "thread-report.png");

    page.click(page.wait_for("[role='dialog'] footer button", "Закрыть"));
    EXPECT_TRUE(page.wait_gone("[role='dialog'][aria-label='Разбор переписки']"));
}

// A window made narrow shows the list alone; an opened letter keeps the room, its
// conversation assistant behind "Помощник по письму", which opens and closes it.
TEST_F(MailViewsWindow, NarrowWindowKeepsTheAssistantBehindItsButton) {
    start(mailbox_letters());
    connect();
    auto& page = this->page();
    page.wait_for(".mail-list .count", "21 переписка");
    // Wide, the assistant is under the letter at once.
    page.wait_for(".reader section.assistant");
    EXPECT_FALSE(page.find(".reader .assistant-toggle").has_value());

    page.resize_window(900, 800);
    ASSERT_TRUE(page.wait_until([&] { return page.execute("return window.innerWidth").get<int>() < 1100; }))
        << page.execute("return window.innerWidth").dump();
    // The letter opened while the window was wide now has the whole width; back to the list for another.
    page.click(page.wait_for("button[title='К списку писем (Esc)']"));
    page.click(row("Re: Смета на ремонт"));
    page.wait_for(".reader h2", "Смета на ремонт");
    const auto toggle = page.wait_for(".reader .assistant-toggle", "Помощник по письму");
    EXPECT_EQ(page.attribute(toggle, "aria-expanded"), "false");
    EXPECT_FALSE(page.find(".reader section.assistant").has_value());
    page.click(toggle);
    page.wait_for(".reader section[aria-label='Помощник по переписке'] textarea[aria-label='Вопрос про письмо']");
    EXPECT_EQ(page.attribute(toggle, "aria-expanded"), "true");
    EXPECT_TRUE(page.wait_gone(".splash"));
    page.screenshot(test::test_output_folder("MailViewsWindow") / "narrow-assistant.png");
    page.click(toggle);
    EXPECT_TRUE(page.wait_gone(".reader section.assistant"));
}

}  // namespace
}  // namespace vrk
