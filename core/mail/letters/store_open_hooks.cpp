#include "core/mail/letters/store_open_hooks.hpp"

#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/mail/letters/thread_keys.hpp"

namespace vrk::mail {
namespace {

// A stored row as the letter the key computation reads; a letter not yet on the
// server counts with uid 0 in its own id.
ParsedLetter letter_from_header(const store::StoredLetterHeader& header) {
    ParsedLetter letter;
    letter.uid = header.uid.value_or(0);
    letter.message_id = header.message_id;
    letter.refs = header.references;
    letter.subject = header.subject;
    letter.from_addr = header.from_addr;
    letter.to_addrs = header.to_addrs;
    letter.cc_addrs = header.cc_addrs;
    letter.date = header.date;
    return letter;
}

}  // namespace

store::OpenHooks store_open_hooks() {
    store::OpenHooks hooks;
    hooks.assign_thread_key = [](store::Connection& conn, const std::string& account_id,
                                 const store::StoredLetterHeader& header) {
        return assign_thread_keys(conn, account_id, letter_from_header(header));
    };
    hooks.rebuild_contacts = rebuild_contacts_at_open;
    return hooks;
}

}  // namespace vrk::mail
