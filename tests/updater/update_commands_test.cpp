// The update commands through the dispatcher, with the application's update
// source pointed at an update server on loopback: the check's answer and the
// offered slot, the installation into the pending slot, and the notice.
#include <gtest/gtest.h>

#include "app/commands/command_list.hpp"
#include "app/updater/update_channel.hpp"
#include "app/updater/update_install.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/support/release_signer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/web_responder.hpp"

using namespace vrk;

namespace {

// Drives the update commands by name through the dispatcher, against a loopback HTTPS server that
// the test fills with a manifest and a signed archive. The calls build on each other: a check that
// finds a newer release fills the offered slot, and the installation then downloads that release,
// moves it to the pending slot and clears the offer. Both slots are reached through free
// functions, not through the test application, so the test reads the state the commands leave
// there.
TEST(UpdateCommands, CheckInstallAndNoticeThroughTheDispatcher) {
    test::TempDir temp;
    test::TestCa ca(temp.path());
    // The server's certificate comes from this CA, so the CA has to be trusted before the first
    // HTTPS request.
    ASSERT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
    test::WebResponder server(ca.issue_server("updates"));
    const std::string origin = "https://127.0.0.1:" + std::to_string(server.port());
    test::ReleaseSigner signer;
    const auto archive = test::tar_gz("vorna-mail", test::bytes_of("новая программа"));
    json::Value platforms = json::Value::object();
    // The release is listed under the name of the platform running the test, so the check finds it
    // wherever the test is built.
    platforms[std::string(updater::this_platform())] = {{"url", origin + "/release.tar.gz"},
                                                        {"signature", signer.sign(archive)}};
    const auto manifest = json::Value{{"version", "0.83.0"}, {"notes", "Быстрее поиск"}, {"platforms", platforms}}.dump();

    test::TestApp app(commands::application_commands());
    // The managed source gives the commands the test's key and the loopback endpoint.
    app.managed().manage(std::make_shared<updater::UpdateSource>(
        updater::UpdateSource{.key = signer.public_key_base64(), .endpoints = origin + "/updates/latest.json", .http = {}}));

    // The server offers the version that is already running, so the check succeeds with null and
    // leaves the offered slot empty.
    server.answer("/updates/latest.json", {200, R"({"version":"0.82.3","platforms":{}})", {}, std::nullopt});
    auto answer = app.call_and_wait("app_update_check");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_FALSE(updater::update_slots().offered());

    server.answer("/updates/latest.json", {200, manifest, {}, std::nullopt});
    answer = app.call_and_wait("app_update_check");
    ASSERT_TRUE(answer.ok) << answer.json;
    // The running version is written out here, so this text and the 0.82.3 manifest above have to
    // follow the application's version. The date is null because the manifest has no pub_date.
    EXPECT_EQ(answer.json, R"({"version":"0.83.0","current":"0.82.3","notes":"Быстрее поиск","date":null})");
    ASSERT_TRUE(updater::update_slots().offered());

    // The archive is published only now, since the checks above need nothing but the manifest.
    server.answer("/release.tar.gz", {200, std::string(archive.begin(), archive.end()), {}, std::nullopt});
    answer = app.call_and_wait("app_update_install");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    const auto pending = shell::pending_update().take();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->package, archive);
    EXPECT_FALSE(updater::update_slots().offered());
    // The last event reports the whole archive as received: got and total both equal its size, and
    // the error is empty.
    EXPECT_EQ(app.shell().events().back(),
              (std::pair<std::string, std::string>{"app-update", R"({"phase":"ready","got":)" + std::to_string(archive.size()) +
                                                                     R"(,"total":)" + std::to_string(archive.size()) + R"(,"error":""})"}));

    answer = app.call_and_wait("app_update_notice", json::Value::parse(R"({"version":"0.83.0"})"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(app.shell().notices(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Доступна версия 0.83.0",
                   "Ворна Кордант: откройте приложение и нажмите «Обновить» — скачается в фоне, работать можно дальше."}}));
}

// The endpoint is well formed, so the refusal comes from the empty key. The command's error
// arrives as a JSON string, hence the quotes inside the expected text.
TEST(UpdateCommands, ABuildWithoutAKeyRefusesToCheck) {
    test::TestApp app(commands::application_commands());
    app.managed().manage(std::make_shared<updater::UpdateSource>(
        updater::UpdateSource{.key = "", .endpoints = "https://up.example/updates/latest.json", .http = {}}));
    const auto answer = app.call_and_wait("app_update_check");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("в этой сборке обновления не настроены — скачайте новую версию у администратора")");
}

}  // namespace
