#include "core/mail/letters/list_indexes.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

constexpr const char* kReadyKey = "mail.list_indexes_kept";

struct DerivedIndex {
    std::string_view name;
    std::string_view sql;  // as SQLite keeps it in its schema table
};

constexpr DerivedIndex kIndexes[] = {
    // Every letter in list order (date, then id) with the columns that the
    // folder rule, the account and date conditions, the unread filter and the
    // thread grouping read, so that a walk reads this index alone.
    {"messages_by_list_order",
     "CREATE INDEX messages_by_list_order ON messages (date, id, mailbox_id, pending, account_id, seen, thread_key)"},
    // The letters being moved, which are few at any time.
    {"messages_being_moved", "CREATE INDEX messages_being_moved ON messages (pending) WHERE pending IS NOT NULL"},
    // A folder's letters not being moved, read and unread apart: the mailbox
    // list and the folder figures count them here instead of visiting every
    // letter of the folder.
    {"messages_by_folder_state", "CREATE INDEX messages_by_folder_state ON messages (mailbox_id, pending, seen)"},
    // The letters with attachments in list order, for the attachments filter:
    // a fifth of the letters or so, whose test otherwise reads every letter.
    {"messages_with_attachments",
     "CREATE INDEX messages_with_attachments ON messages (date, id, mailbox_id, pending, account_id, seen, thread_key) "
     "WHERE attachments != '[]'"},
};

Status keep_indexes(store::Connection& conn) {
    std::vector<const DerivedIndex*> stale;
    for (const auto& index : kIndexes) {
        VRK_TRY_ASSIGN(auto kept, conn.query_rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1",
                                                  {index.name},
                                                  [](const store::Row& r) { return r.opt_text(0); }));
        if (kept.size() != 1 || kept.front() != index.sql) stale.push_back(&index);
    }
    if (stale.empty()) return {};
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(conn, store::Transaction::Kind::Immediate));
    for (const auto* index : stale) {
        VRK_TRY(conn.exec_batch("DROP INDEX IF EXISTS " + std::string(index->name)));
        VRK_TRY(conn.exec_batch(index->sql));
    }
    return tx.commit();
}

}  // namespace

bool list_indexes_ready(store::Store& store, store::Connection& conn) {
    return store.lookup_cache().kept_once(kReadyKey, [&] { return keep_indexes(conn); },
                                          "индексы списка писем недоступны, список читает каждое письмо");
}

}  // namespace vrk::mail
