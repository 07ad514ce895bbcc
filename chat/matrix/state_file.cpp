// The state file: compact JSON, sealed when a passphrase is given.
#include "chat/matrix/state_file.hpp"

#include <fstream>
#include <sstream>

#include "chat/matrix/sealed_text.hpp"
#include "chat/client/event_json.hpp"
#include "core/json/writer.hpp"
#include "platform/private_files.hpp"

namespace vrk::chat::matrix {

// Keeps a client's sync position and known rooms across runs. Saving gathers them with the
// session's user and device ids into JSON, seals the text if there is a passphrase and writes it;
// loading undoes these steps in reverse and touches the client only once everything has been
// checked. Both need a session on the client: without one, saving succeeds without writing and
// loading returns false.
Status save_client_state(const std::filesystem::path& folder, const std::optional<std::string>& passphrase,
                         const MatrixClient& client) {
    const auto session = client.session();
    if (!session) return {};
    json::Value state{{"user_id", session->user_id},
                      {"device_id", session->device_id},
                      {"next_batch", client.next_batch()},
                      {"known", client.rooms().to_json()}};
    std::string text = json::to_json_text(state);
    if (passphrase) text = seal_text(text, *passphrase);
    if (auto failed = platform::create_private_folders(folder)) return CoreError::io(*failed);
    if (auto failed = platform::write_private_file(folder / kStateFileName, text)) return CoreError::io(*failed);
    return {};
}

Result<bool> load_client_state(const std::filesystem::path& folder, const std::optional<std::string>& passphrase,
                               MatrixClient& client) {
    const auto session = client.session();
    if (!session) return false;
    std::ifstream in(folder / kStateFileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // A sealed file enters this branch even without a passphrase, so that it is reported as
    // impossible to open rather than as broken JSON.
    if (passphrase || is_sealed_text(text)) {
        auto opened = passphrase ? open_sealed_text(text, *passphrase) : std::nullopt;
        if (!opened) return CoreError::chat("сохранённое состояние чатов не открывается этим ключом");
        text = std::move(*opened);
    }
    auto state = json::parse_strict(text);
    if (!state || !state->is_object())
        return CoreError::chat("сохранённое состояние чатов не читается: " +
                               (state ? std::string("не объект") : state.error().detail()));
    // A sync token and room list belong to one user and device, so another session's file is
    // passed over without an error.
    if (text_member(*state, "user_id") != session->user_id || text_member(*state, "device_id") != session->device_id)
        return false;
    const json::Value* known = json_member(*state, "known");
    // Rooms and token are taken in together, because a sync from that token brings only later
    // changes to these rooms.
    client.rooms().restore(known ? *known : json::Value::object());
    client.set_next_batch(text_member(*state, "next_batch"));
    return true;
}

}  // namespace vrk::chat::matrix
