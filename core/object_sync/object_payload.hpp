// The payload of one shared object (a draft, a signature, a meeting protocol
// or a dossier card) as the user's other devices get it: a JSON object read
// from the object's rows by its entry kind and local key. The trash keeps it
// as the last content of an object it files. Reading received payloads,
// matching them to local objects and placing them are the object sync's.
#pragma once

#include <optional>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::object_sync {

// The object's payload; none for a kind other than "draft", "signature",
// "protocol" and "dossier", for a missing row, and for a dossier card whose
// membership or person is gone. The local key is the row id in decimal, for a
// dossier card the person id, "|" and the account id.
Result<std::optional<json::Value>> obj_sync_payload(store::Connection& conn, std::string_view kind,
                                                    std::string_view local_key);

}  // namespace vrk::object_sync
