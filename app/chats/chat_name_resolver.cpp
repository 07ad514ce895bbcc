/*
 * Finds the name to show for a sender by trying the person, the contact, the stored name and the
 * short id in turn. Both correct overloads end in resolve_sender_name, which asks name_for_email,
 * so many messages from one address share one memo entry.
 */
#include "app/chats/chat_name_resolver.hpp"

#include "app/commands/display_name.hpp"
#include "chat/auth/identities.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/persons/person_cards.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {

std::optional<std::string> ChatNameResolver::name_for_email(std::string_view address) {
    const std::string key = text::to_lower(text::trim(address));
    if (auto known = memo_.find(key); known != memo_.end()) return known->second;
    std::optional<std::string> name;
    if (auto person = persons::person_by_email(store_, key); person.ok() && *person)
        name = commands::accept_display_name((*person)->name, key);
    // The contact is asked also when a person was found but accept_display_name turned the name
    // down.
    if (!name)
        if (auto contact = mail::contact_name(store_, key); contact.ok())
            name = commands::accept_display_name(*contact, key);
    // A missing name is remembered as well, even after a failed lookup, so it is not retried.
    memo_.emplace(key, name);
    return name;
}

std::string ChatNameResolver::resolve_sender_name(std::string_view sender, std::string_view stored_name) {
    if (auto address = chat::user_id_to_email(sender))
        if (auto name = name_for_email(*address)) return *name;
    // A stored name containing '=' is treated like an empty one: "ann=40x" gives way to the short
    // id.
    if (stored_name.empty() || stored_name.find('=') != std::string_view::npos)
        return chat::user_id_short_name(sender);
    return std::string(stored_name);
}

void ChatNameResolver::correct(chat::ChatMessage& message) {
    message.sender_name = resolve_sender_name(message.sender, message.sender_name);
    if (message.reply) message.reply->sender_name = resolve_sender_name(message.reply->sender, message.reply->sender_name);
}

void ChatNameResolver::correct(std::vector<chat::ChatMessage>& messages) {
    for (auto& message : messages) correct(message);
}

}  // namespace vrk::chats
