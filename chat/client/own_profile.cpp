// Keeping the signed-in user's display name on the homeserver equal to the
// name the program holds for the mailbox owner. Only the display name is
// managed; the avatar and the rest of the profile are left alone.
#include "chat/client/chat_client.hpp"

#include "core/text/unicode.hpp"

namespace vrk::chat {

boost::asio::awaitable<void> ChatClient::set_own_profile(std::shared_ptr<matrix::MatrixClient> matrix,
                                                         std::string name) {
    const std::string wanted(text::trim(name));
    // An address is never published as a name: the homeserver shows it to
    // people outside the organisation.
    if (wanted.empty() || wanted.find('@') != std::string::npos) co_return;
    auto current = co_await matrix->display_name(matrix->user_id());
    if (current.ok() && current.value() == wanted) co_return;
    // A failure leaves the old name until the next call brings it over.
    (void)co_await matrix->set_display_name(wanted);
}

}  // namespace vrk::chat
