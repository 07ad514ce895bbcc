// The scan behind the risk map: from the open tasks, the waiting proposals,
// the complaint letters, the reply queue and the Telegram chats that wait for
// the user, the items that are running late, each with its key, kind and level,
// most serious first. Fixed rules only, no model. Remembering the items is the
// risk register's.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/account_selection.hpp"
#include "core/mail/analysis/awaiting_reply.hpp"
#include "core/persons/person_rules.hpp"
#include "core/persons/reply_queue.hpp"
#include "core/proposals/attention_item.hpp"
#include "core/proposals/open_proposals.hpp"
#include "core/proposals/tasks_list.hpp"
#include "core/telegram/chat_context.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// Everything the scan looks at, as the store reads it.
struct AttentionSources {
    std::vector<TaskDto> tasks;              // in list order
    std::vector<ProposalDto> proposals;     // the waiting ("new") ones
    std::vector<mail::ComplaintLetter> complaints;
    std::unordered_map<std::string, persons::PersonRuleEntry> rules;  // by lower-cased address
    std::vector<persons::ReplyQueueItem> reply_queue;
    std::vector<telegram::TgContextChat> chats;
};

// The items of the chosen mailboxes at `now`, sorted stably: higher level
// first, then the older moment first. A task without a mailbox is always in.
std::vector<AttentionItem> attention_items(const AttentionSources& sources, const mail::AccountSelection& accounts,
                                           std::int64_t now);

// Reads the sources (complaints of the last 14 days, the reply queue of the
// last 10) and scans them. The first failed read is the answer: a map built
// without the person rules would rank an important sender's letter as anyone's.
Result<std::vector<AttentionItem>> collect_attention_items(store::Store& store,
                                                           std::vector<telegram::TgContextChat> chats,
                                                           const mail::AccountSelection& accounts, std::int64_t now);

}  // namespace vrk::proposals
