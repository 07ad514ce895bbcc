// Direct chats and new groups; see room_opening.hpp.
#include "app/chats/room_opening.hpp"

#include "app/chats/mailbox_connection.hpp"
#include "chat/auth/refusal_texts.hpp"
#include "chat/auth/room_names.hpp"
#include "chat/auth/service_calls.hpp"
#include "chat/client/direct_chats.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {

namespace {

using records::GroupCreated;

// A named mailbox is taken as it is, without checking that it is connected; the callers learn that
// from client_for. An empty id counts as none and leads to the search by address.
Result<std::string> mailbox_serving(const ChatState& cs, const std::optional<std::string>& account_id,
                                    std::string_view address) {
    if (account_id && !account_id->empty()) return *account_id;
    return chat_mailbox_for_address(cs, address);
}

// The people to invite, the addresses without a chat user, and whether an
// outsider is among those invited.
struct Invitees {
    std::vector<std::string> user_ids;
    // Kept as the caller wrote them, because they are handed back in GroupCreated.
    std::vector<std::string> missing;
    bool external = false;
};

// Asks the service for one address at a time, so `user_ids` keeps the order of `emails`. A failure
// for one address does not stop the rest.
boost::asio::awaitable<Invitees> resolve_invitees(const chat::ChatClient& client,
                                                  const std::vector<std::string>& emails) {
    Invitees found;
    const std::string own = client.own_user_id();
    for (const auto& email : emails) {
        auto user = co_await chat::service_ensure_user(client.service(), client.access_token(), email);
        if (!user) {
            found.missing.push_back(email);
            continue;
        }
        // The user's own address is neither invited nor missing, as the creator is in the room
        // anyway. A list holding nothing else leaves both vectors empty, and create_group then
        // refuses it.
        if (*user == own) continue;
        found.user_ids.push_back(std::move(*user));
        // Set after the user was found, so an outsider who has no chat user does not make the
        // group external.
        if (!client.is_internal_address(email)) found.external = true;
    }
    co_return found;
}

}  // namespace

boost::asio::awaitable<Result<GroupCreated>> open_direct_chat(const ChatState& cs,
                                                              std::optional<std::string> account_id,
                                                              std::string email) {
    // The address is read here and moved away further down, so the mailbox has to be chosen first.
    auto mailbox = mailbox_serving(cs, account_id, email);
    if (!mailbox) co_return mailbox.error();
    auto client = cs.client_for(*mailbox);
    if (!client) co_return client.error();
    auto room = co_await chat::open_dm_by_email(*client, std::move(email));
    if (!room) co_return room.error();
    co_return GroupCreated{.account_id = std::move(*mailbox), .room_id = std::move(*room), .missing = {}};
}

boost::asio::awaitable<Result<GroupCreated>> create_group(const ChatState& cs, std::optional<std::string> account_id,
                                                          std::string name, std::vector<std::string> emails) {
    // Without any address the search gets an empty one, and an error from it is the answer.
    auto mailbox = mailbox_serving(cs, account_id, emails.empty() ? std::string_view() : std::string_view(emails.front()));
    if (!mailbox) co_return mailbox.error();
    auto client = cs.client_for(*mailbox);
    if (!client) co_return client.error();

    Invitees invitees = co_await resolve_invitees(*client, emails);
    // An empty list of addresses passes, giving a group with no one invited yet. With two
    // addresses and one found, the group is made and the other address is reported as missing.
    if (invitees.user_ids.empty() && !emails.empty())
        co_return CoreError::chat("не удалось пригласить никого из участников");

    chat::matrix::CreateRoomRequest request;
    request.preset = "private_chat";
    request.invite = std::move(invitees.user_ids);
    if (const std::string_view trimmed = text::trim(name); !trimmed.empty()) request.name = std::string(trimmed);
    // The marker travels in the creation request, so the room has it from its first moment and no
    // second request can fail and leave an external group unmarked. A marker that cannot be built
    // or parsed ends the call before a room exists.
    if (invitees.external) {
        auto marker = chat::external_room_state_event();
        if (!marker) co_return marker.error();
        auto event = json::parse_strict(*marker);
        if (!event) co_return event.error();
        request.initial_state.push_back(std::move(*event));
    }
    auto created = co_await client->matrix().create_room(std::move(request));
    if (!created) {
        const auto& error = created.error();
        // An empty code is passed as none, so the text is then chosen without one.
        co_return chat::guest_refusal_text(
            error.errcode.empty() ? std::nullopt : std::optional<std::string_view>(error.errcode), error.text());
    }
    (void)co_await client->refresh_room(*created);
    // The room exists by now, so a failed refresh above is ignored: reporting an error would hide
    // a group that was made.
    client->notify(chat::ChatNotice{chat::ChatNotice::RoomsChanged{}});
    co_return GroupCreated{.account_id = std::move(*mailbox), .room_id = std::move(*created),
                           .missing = std::move(invitees.missing)};
}

}  // namespace vrk::chats
