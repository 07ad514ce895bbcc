/*
 * Turns the chat service's answers into ChatIdentity records and changes them, without any locking
 * of its own, so a shared record goes through SharedChatIdentity::update. linked_identity combines
 * a parsed LinkAnswer with the group that was asked about, and split_identity later moves such a
 * record to the kept-apart state. The two readers treat bad input differently: a link answer keeps
 * whatever parts are good, while a people lookup is all or nothing.
 */
#include "app/chats/chat_identity.hpp"

#include <algorithm>

#include "core/json/writer.hpp"

namespace vrk::chats {

void write_json(json::Writer& w, const ChatIdentity& identity) {
    w.begin_object().field("linked", identity.linked).field("split", identity.split).field("others", identity.others).end_object();
}

LinkAnswer read_link_answer(const json::Value& answer) {
    LinkAnswer read;
    if (!answer.is_object()) return read;
    if (auto emails = answer.find("emails"); emails != answer.end() && emails->is_array())
        for (const auto& email : *emails)
            if (email.is_string()) read.emails.push_back(email.get<std::string>());
    // The pointers write straight into `read`, so a missing flag, or one sent as the number 1,
    // keeps its false default.
    for (auto [key, flag] : {std::pair{"linked", &read.linked}, std::pair{"split", &read.split}})
        if (auto value = answer.find(key); value != answer.end() && value->is_boolean()) *flag = value->get<bool>();
    return read;
}

std::vector<std::size_t> largest_service_group(const std::vector<std::string>& services) {
    std::vector<std::size_t> largest;
    std::vector<bool> grouped(services.size(), false);
    for (std::size_t first = 0; first < services.size(); ++first) {
        // A position already put in a group is skipped, so each distinct text forms one group, at
        // its first occurrence.
        if (grouped[first]) continue;
        std::vector<std::size_t> group;
        for (std::size_t i = first; i < services.size(); ++i)
            if (services[i] == services[first]) {
                grouped[i] = true;
                group.push_back(i);
            }
        // With >= a later group of equal size wins: "a", "b", "a", "b" gives {0, 2}, then {1, 3},
        // and {1, 3} is returned. No services give an empty list.
        if (group.size() >= largest.size()) largest = std::move(group);
    }
    return largest;
}

// Joins in the order given and does not sort: the same addresses in another order would give
// another key, and the group would look new.
std::string link_key_of(const std::vector<std::string>& group) {
    std::string key;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i > 0) key += ',';
        key += group[i];
    }
    return key;
}

ChatIdentity linked_identity(const std::vector<std::string>& group, const LinkAnswer& answer) {
    ChatIdentity identity;
    identity.link_key = link_key_of(group);
    identity.split = answer.split;
    // For the group a, b, c and the answer b, x with linked true, linked becomes b, x and others
    // a, c. With linked false the emails are ignored and the whole group lands in others.
    // Addresses are compared as exact text.
    if (answer.linked) identity.linked = answer.emails;
    for (const auto& address : group)
        if (std::find(identity.linked.begin(), identity.linked.end(), address) == identity.linked.end())
            identity.others.push_back(address);
    return identity;
}

void split_identity(ChatIdentity& identity) {
    identity.others.insert(identity.others.end(), identity.linked.begin(), identity.linked.end());
    identity.linked.clear();
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(identity.others.begin(), identity.others.end());
    identity.others.erase(std::unique(identity.others.begin(), identity.others.end()), identity.others.end());
    identity.split = true;
}

std::map<std::string, std::vector<std::string>> read_people_lookup(const json::Value& answer) {
    std::map<std::string, std::vector<std::string>> people;
    if (!answer.is_object()) return {};
    auto member = answer.find("people");
    if (member == answer.end() || !member->is_object()) return {};
    for (auto it = member->begin(); it != member->end(); ++it) {
        // One bad member discards the people already collected, so a caller never sees half an
        // answer. An empty array is good and leaves its key with an empty list.
        if (!it->is_array()) return {};
        auto& list = people[it.key()];
        for (const auto& item : *it) {
            if (!item.is_string()) return {};
            list.push_back(item.get<std::string>());
        }
    }
    return people;
}

}  // namespace vrk::chats
