// Search by meaning in the real window: a Dovecot mailbox is connected and
// synchronised, «По смыслу» asks before it downloads the model, the model's
// files come from the model host (a loopback HTTPS server standing in for it,
// serving the tiny model of the semantic tests), the mail is indexed in the
// background, and a described search lists what the back end finds.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/semantic/embedding_model.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tiny_model.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/window/mailbox_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "olga@kordant-mail.test";
constexpr const char* kPassword = "пароль поиска";
constexpr const char* kModelPath = "/intfloat/multilingual-e5-small/resolve/main/";

std::vector<std::string> letters() {
    std::vector<std::string> out;
    const char* subjects[] = {"Счёт на оплату поставки", "Перенос встречи на четверг", "Договор аренды на подпись",
                              "Отчёт за квартал", "Приглашение на конференцию"};
    int n = 0;
    for (const char* subject : subjects)
        out.push_back(test::letter_of({.message_id = "meaning-" + std::to_string(++n) + "@kordant-mail.test",
                                       .subject = subject, .body = std::string("Коллеги, ") + subject + ".",
                                       .date = "Thu, " + std::to_string(n) + " Apr 2026 10:00:00 +0000"}));
    return out;
}

TEST(MeaningSearchWindow, AsksDownloadsIndexesAndSearches) {
    test::MailboxWindow peers;
    test::TestCa ca(peers.temp.path(), "Model host CA", "model-host-ca");
    test::ScriptedHttps host(ca.issue_server("model-host", {"huggingface.co"}));
    test::write_tiny_model(peers.temp.path() / "source");
    const auto source = semantic::embedding_model_dir(peers.temp.path() / "source");
    for (const auto name : semantic::kEmbeddingModelFiles)
        host.script("GET " + std::string(kModelPath) + std::string(name), {{.pieces = {test::read_file(source / name)}}});
    peers.window_args = {"--test-route", "huggingface.co:443=127.0.0.1:" + std::to_string(host.port())};
    const auto why_not = peers.start(kLogin, kPassword, letters(), ca.ca_pem());
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    peers.connect(kLogin, kPassword, 1);
    auto& page = peers.window->page();
    page.wait_for(".mail-list .count", "5 переписок");

    // Nothing is fetched before the user agrees.
    page.click(page.wait_for("button.meaning", "По смыслу"));
    const auto agree = page.wait_for("[role='dialog'] button", "Скачать");
    EXPECT_TRUE(host.requests().empty());
    page.click(agree);
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("return document.querySelector('button.meaning')?.getAttribute('aria-pressed')") == "true";
    }));
    EXPECT_EQ(host.requests_to("GET " + std::string(kModelPath) + "model.safetensors").size(), 1u);
    EXPECT_EQ(page.execute("return document.querySelector('#search').placeholder").get<std::string>(),
              "Опишите, что ищете — найду по смыслу");

    // The mail is indexed in the background once the model is there.
    ASSERT_TRUE(page.wait_until([&] {
        const auto status = peers.invoke("semantic_status", "{}");
        return status["ready"] == true && status["indexed"] == status["total"] && status["total"] == 5;
    }));

    // A described search lists what the back end finds for it, as a search.
    const auto found = peers.invoke("semantic_search",
                                    "{query: 'когда платить за поставку', accountId: null, folder: 'inbox', limit: 25, accounts: null}");
    // The tiny model finds every letter close enough; the real one is choosier.
    ASSERT_FALSE(found.empty());
    page.type(page.find("#search").value(), "когда платить за поставку");
    page.wait_for(".mail-list h1", "Поиск по смыслу");
    page.wait_for(".mail-list .count", std::to_string(found.size()) + " найдено");
    EXPECT_EQ(page.find_all(".mail-list .row").size(), found.size());
    EXPECT_FALSE(page.find(".toast.error").has_value());
}

}  // namespace
}  // namespace vrk
