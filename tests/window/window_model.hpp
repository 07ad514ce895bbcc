// The provider fake as the user's one model for window tests: a scripted HTTPS
// server with a certificate of the test's CA, saved as the default provider in
// the program's vault in the shared private keyring before the program starts,
// and taken out again when the test ends. Scripting its answers is the test's;
// the window must trust the CA (MailboxWindow's `also_trusted`).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/secrets/gateway_list.hpp"
#include "app/secrets/vault.hpp"
#include "platform/credential_store/secret_service_store.hpp"
#include "platform/data_folder.hpp"
#include "tests/support/scripted_https.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

class WindowModel {
public:
    // Throws std::runtime_error when there is no keyring or it refuses the list.
    explicit WindowModel(const TestCa& ca) : server(ca.issue_server("model", {"127.0.0.1"})) {
        std::string why_not;
        if (PrivateKeyring::shared(why_not) == nullptr) throw std::runtime_error(why_not);
        gateway::Providers list;
        list.items = {gateway::ProviderEntry{"p1", "Свой", gateway::GatewayConfig{
                          gateway::OpenAiCompatible{.base_url = server.origin() + "/v1", .api_key = "k", .model = "fake-model"}, {}}}};
        list.default_id = "p1";
        if (auto saved = secrets::save_gateways(vault(), list); !saved.ok()) throw std::runtime_error(saved.error().text());
    }
    // The keyring outlives the test: the next window test must not find this model.
    ~WindowModel() { (void)vault().remove("providers"); }
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    ScriptedHttps server;

private:
    // The program's own vault in the shared private keyring.
    static secrets::Vault& vault() {
        static secrets::Vault vault(std::make_shared<platform::SecretServiceStore>(platform::kAppIdentifier));
        return vault;
    }
};

}  // namespace vrk::test
