// The letter lists of the store: the one message query behind every list the
// front end shows (folder, thread, sender, search, … grouped or not, sorted and
// paged), and the two short entry points over it for a plain search and a plain
// newest-first list. Opening one letter is message_detail_read.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/letters/message_query.hpp"
#include "core/mail/letters/message_summary.hpp"
#include "core/store/connection.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::mail {

struct MessagePage {
    std::vector<MessageSummary> items;
    std::int64_t total = 0;  // matches (threads when grouped) before the page is cut
};

// {"items": [...], "total": n}, as the front end receives a letter list.
void write_json(json::Writer& w, const MessagePage& page);

// A letter list's conditions over the letter `m` and its folder `b`, without
// the full-text one: the WHERE text and the values of its named parameters.
struct ListConditions {
    std::string sql;
    std::optional<std::string> folder, account_id, sender, recipient;
    bool settled_only = false;  // nothing but the folder rule without a folder: every letter not being moved

    // :folder, :acc, :sender and :rcpt in that order, viewing this record's values.
    std::vector<store::SqlParam> params() const { return {folder, account_id, sender, recipient}; }
};

// The query's conditions but its words, as the list's statements test them.
ListConditions list_conditions(const MessageQuery& query);

// Reads the page and counts the matches under one hold of the store lock, which
// it takes itself, so the total and the page see the same letters.
Result<MessagePage> query_messages(store::Store& store, const MessageQuery& query);

// Up to `limit` letters of every mailbox and folder that match the text, newest
// first. A text without letters or digits answers nothing without reading the store.
Result<std::vector<MessageSummary>> search_messages(store::Store& store, std::string_view text, std::int64_t limit);

// The newest letters of one account, or of all accounts, whatever their folder.
Result<std::vector<MessageSummary>> list_messages(store::Store& store, const std::optional<std::string>& account_id,
                                                  std::int64_t limit, std::int64_t offset);

}  // namespace vrk::mail
