/*
 * Looks up an organisation connection, posts one status request over it and adds the local
 * connection facts to the server's answer.
 */
#include "app/org/notify_status.hpp"

#include "app/org/org_post.hpp"
#include "app/shell/organisation_lookups.hpp"

namespace vrk::org {

Result<json::Value> notify_status(const shell::AppState& state) {
    const auto connection = shell::org_server_for_account(state, std::nullopt);
    if (!connection) return json::Value{{"connected", false}};
    VRK_TRY_ASSIGN(json::Value status, org_post(*connection, "notify/status", json::Value::object()));
    if (status.is_null()) status = json::Value::object();
    // Checked before the writes below, since indexing an array or a string by key would throw.
    if (!status.is_object()) return CoreError::chat("служба уведомлений ответила не объектом");
    status["connected"] = true;
    status["email"] = connection->email;
    return status;
}

}  // namespace vrk::org
