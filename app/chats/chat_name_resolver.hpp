// The names chat messages are shown under: a sender whose chat id carries a
// mail address takes the name the user's persons or contacts give that
// address, else the name the chat cache stored, else the short form of the id.
// Reading the messages themselves is the chat cache's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chat/chat_message.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::chats {

// One per request: each address is looked up in the main store at most once
// (the answer, a name or none, is remembered). Each lookup takes the store's
// lock for itself; a failing lookup counts as no name.
class ChatNameResolver {
public:
    explicit ChatNameResolver(store::Store& store) : store_(store) {}

    // The person's name for the address, else the contact's; only a real
    // name, never the address spelled another way.
    std::optional<std::string> name_for_email(std::string_view address);
    std::string resolve_sender_name(std::string_view sender, std::string_view stored_name);
    // The sender's name and, when there is a reply preview, its sender's.
    void correct(chat::ChatMessage& message);
    void correct(std::vector<chat::ChatMessage>& messages);

private:
    store::Store& store_;
    std::map<std::string, std::optional<std::string>, std::less<>> memo_;
};

}  // namespace vrk::chats
