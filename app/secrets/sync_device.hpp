// The pairing of this device with the organisation's sync server, kept in the
// vault under "sync-device:v1": where the server is and how this device signs
// its requests. Pairing, status and disconnecting belong to the sync link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::secrets {

inline constexpr const char* kSyncDeviceKey = "sync-device:v1";

struct Linked {
    static constexpr std::string_view kDecodingName = "Linked";
    std::string server_url;
    std::string device_id;
    std::string token;  // a secret: never logged, never shown
    std::string profile;
    std::string device_name;

    void read(json::RecordReader& r);
    bool operator==(const Linked&) const = default;
};

std::string linked_json(const Linked& linked);

Status save_sync_device(Vault& vault, const Linked& linked);
Result<std::optional<Linked>> load_sync_device(Vault& vault);
Status remove_sync_device(Vault& vault);

}  // namespace vrk::secrets
