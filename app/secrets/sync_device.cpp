/*
 * Keeps one device pairing in the vault under a fixed key, so saving again replaces the earlier
 * pairing. Linked::read and linked_json must agree on the key names, since one decodes what the
 * other wrote.
 */
#include "app/secrets/sync_device.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::secrets {

void Linked::read(json::RecordReader& r) {
    // All five are required: a pairing lacking one fails to decode instead of loading half filled.
    r.required("serverUrl", server_url)
        .required("deviceId", device_id)
        .required("token", token)
        .required("profile", profile)
        .required("deviceName", device_name);
}

std::string linked_json(const Linked& l) {
    json::Writer w;
    w.begin_object()
        .field("serverUrl", l.server_url)
        .field("deviceId", l.device_id)
        .field("token", l.token)
        .field("profile", l.profile)
        .field("deviceName", l.device_name)
        .end_object();
    return w.take();
}

Status save_sync_device(Vault& vault, const Linked& linked) { return vault.put_text(kSyncDeviceKey, linked_json(linked)); }

Result<std::optional<Linked>> load_sync_device(Vault& vault) { return vault.get<Linked>(kSyncDeviceKey); }

Status remove_sync_device(Vault& vault) { return vault.remove(kSyncDeviceKey); }

}  // namespace vrk::secrets
