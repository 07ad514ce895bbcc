// Row records of store queries outside mail whose owners live in subsystems
// without a home for them here: the trash list, and the (id, text, text) rows
// read for invitations and meeting protocols. The operations that run these
// statements, and what they do with the rows, belong to those owners.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::store {

class Row;

// One item of the trash list, newest first.
struct TrashItem {
    std::int64_t id = 0;
    std::string kind;
    std::string title;
    std::string detail;
    std::int64_t deleted_at = 0;
    std::string account_id;  // empty when the item belongs to no mailbox

    static TrashItem from_row(const Row& row);
    bool operator==(const TrashItem&) const = default;
};

// The payload and sync ids are not read; items deleted in the same second come newest id first.
inline constexpr std::string_view kTrashItemsQuery =
    "SELECT id, kind, title, detail, deleted_at, account_id FROM trash ORDER BY deleted_at DESC, id DESC";

// An integer and two texts, read positionally.
struct IdTextPair {
    std::int64_t id = 0;
    std::string first;
    std::string second;

    static IdTextPair from_row(const Row& row);
    bool operator==(const IdTextPair&) const = default;
};

// (letter id, account id, invitation text) of every letter with an invitation
// outside shared mailboxes, oldest first.
inline constexpr std::string_view kInvitationLettersQuery =
    "SELECT m.id, m.account_id, m.ics FROM messages m LEFT JOIN mailboxes b ON b.id = m.mailbox_id\n"
    "    WHERE m.ics IS NOT NULL AND COALESCE(b.role, '') NOT LIKE 'shared:%' ORDER BY m.date, m.id";

// (protocol id, title, data) of every meeting protocol, latest meeting first.
inline constexpr std::string_view kProtocolDigestQuery =
    "SELECT id, title, data FROM protocols ORDER BY started_at DESC";

}  // namespace vrk::store
