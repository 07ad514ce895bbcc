// ChatIdentity: how the organisation's chat service sees the user's own
// mailboxes - linked into one person or kept apart - and the rules that turn
// the service's answers into it. One record for the whole application, in
// memory only. Asking the service is identity_links.hpp.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::chats {

struct ChatIdentity {
    std::vector<std::string> linked;  // as the service listed them
    bool split = false;
    std::vector<std::string> others;  // the group's other own addresses, sorted
    // The sorted addresses of the group last linked, joined with ",": a link
    // over the same group is not asked again. Never sent to the page.
    std::string link_key;
    bool operator==(const ChatIdentity&) const = default;
};

// Keys "linked", "split", "others".
void write_json(json::Writer& w, const ChatIdentity& identity);

// The record behind its own lock, held for a copy or one change only.
class SharedChatIdentity {
public:
    ChatIdentity get() const {
        std::lock_guard lock(mu_);
        return identity_;
    }
    // Runs `change` under the lock and answers a copy of the result.
    template <class Change>
    ChatIdentity update(Change&& change) {
        std::lock_guard lock(mu_);
        change(identity_);
        return identity_;
    }

private:
    mutable std::mutex mu_;
    ChatIdentity identity_;
};

// What "identity/link" answered: the string elements of "emails", the
// booleans "linked" and "split"; anything missing or of another type reads as
// none or false, also for an answer that is no object.
struct LinkAnswer {
    std::vector<std::string> emails;
    bool linked = false;
    bool split = false;
    bool operator==(const LinkAnswer&) const = default;
};
LinkAnswer read_link_answer(const json::Value& answer);

// The mailboxes that share the service most often, by their positions in
// `services` (exact text); of equally large groups the last one met.
std::vector<std::size_t> largest_service_group(const std::vector<std::string>& services);

// The sorted addresses of a group joined with ",".
std::string link_key_of(const std::vector<std::string>& group);

// The record after a successful link of the group whose sorted addresses are
// `group`: split as answered, linked the answered addresses only when the
// service says they are linked, others the group's addresses not among them.
ChatIdentity linked_identity(const std::vector<std::string>& group, const LinkAnswer& answer);

// After the service accepted the unlink: every linked address joins the
// others (sorted, once each), split is set, the link key stays.
void split_identity(ChatIdentity& identity);

// The "people" member of an "identity/lookup" answer when it is an object of
// arrays of strings; anything else, even one bad member, gives none.
std::map<std::string, std::vector<std::string>> read_people_lookup(const json::Value& answer);

}  // namespace vrk::chats
