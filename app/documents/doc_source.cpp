/*
 * Reduces a document's optional source keys to one conversation, testing them in a fixed order.
 */
#include "app/documents/doc_source.hpp"

namespace vrk::doc_assistant {

DocOrigin origin_of(const DocSrc& src) {
    // An account without a room falls through to the next test.
    if (src.chat_account && src.chat_room) return ChatOrigin{*src.chat_account, *src.chat_room};
    if (src.tg_chat) return TelegramOrigin{*src.tg_chat};
    if (src.message_id) return MailOrigin{*src.message_id};
    return std::monostate{};
}

}  // namespace vrk::doc_assistant
