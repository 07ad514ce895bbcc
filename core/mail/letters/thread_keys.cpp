#include "core/mail/letters/thread_keys.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/mail/parse/address_lists.hpp"
#include "core/mail/parse/subject.hpp"
#include "core/mail/letters/thread_links.hpp"
#include "core/store/derived_schema.hpp"
#include "core/store/store.hpp"
#include "core/store/value_lists.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Letters on one subject belong together only while they stay within 30 days
// of each other; older letters on that subject start a new conversation.
constexpr std::int64_t kConversationWindow = 2'592'000;
// Shorter subjects ("Привет", "Вопрос") are too common to group strangers' letters by.
constexpr std::size_t kMinSubjectChars = 8;
constexpr std::string_view kNoSubject = "(без темы)";
constexpr const char* kLinksKeptKey = "mail.thread_links_kept";
// Unsettled conversations settled per hold of the lock, so that a long settling
// lets the window's reads in between.
constexpr int kSettledPerStep = 200;
// Ids or keys looked up by one statement, well below SQLite's limit of parameters.
constexpr std::size_t kValuesPerStatement = 256;

// The conversations whose key is not yet that of their oldest letter. Derived
// like the links, but kept apart from them: making the links afresh must not
// forget which keys wait.
constexpr std::string_view kUnsettledPrefix = "thread_keys_unsettled";
const std::vector<store::DerivedObject>& unsettled_objects() {
    static const std::vector<store::DerivedObject> objects = {
        {"table", "thread_keys_unsettled",
         "(\n    account_id TEXT NOT NULL,\n    thread_key TEXT NOT NULL,\n"
         "    PRIMARY KEY (account_id, thread_key)\n) WITHOUT ROWID"},
    };
    return objects;
}

// What the conversation of one letter is decided by.
struct LetterFacts {
    std::string message_id;                 // empty when the letter has none
    std::vector<std::string> refs;          // distinct, without its own id
    std::string subject;                    // without prefixes; empty when too short to group by
    std::vector<std::string> participants;  // only with a subject
    std::int64_t date = 0;
    std::string opening_key;
};

// The order of the keys a conversation may take: its oldest letter's first.
using Rank = std::pair<std::int64_t, std::string_view>;

std::string own_thread_id(const ParsedLetter& letter) {
    // An empty Message-ID names nothing: taken as the id, it would put every
    // such letter of the account into one conversation.
    if (letter.message_id && !letter.message_id->empty()) return *letter.message_id;
    return std::to_string(letter.uid) + "-" + std::to_string(letter.date);
}

std::string grouping_subject(const ParsedLetter& letter) {
    std::string subject = strip_reply_prefixes(letter.subject);
    if (text::char_count(subject) < kMinSubjectChars || subject == kNoSubject) return {};
    return subject;
}

std::string opening_key(const std::string& subject, const ParsedLetter& letter) {
    return subject.empty() ? "id:" + own_thread_id(letter) : "s:" + subject + "|" + own_thread_id(letter);
}

LetterFacts facts_of(const ParsedLetter& letter, const std::vector<std::string>& own) {
    LetterFacts facts;
    if (letter.message_id) facts.message_id = *letter.message_id;
    std::unordered_set<std::string_view> named;
    for (const auto& ref : letter.refs)
        if (!ref.empty() && ref != facts.message_id && named.insert(ref).second) facts.refs.push_back(ref);
    facts.subject = grouping_subject(letter);
    if (!facts.subject.empty()) {
        const auto participants = participant_addresses({letter.from_addr, letter.to_addrs, letter.cc_addrs}, own);
        facts.participants.assign(participants.begin(), participants.end());
    }
    facts.date = letter.date;
    facts.opening_key = opening_key(facts.subject, letter);
    return facts;
}

// The links a letter is stored with. A named id that a stored letter holds
// needs none: the letter joined that one's conversation on arrival, and a
// copy arriving later finds that one by its id.
template <class Stored>
std::vector<ThreadLink> links_of(std::string_view account_id, const LetterFacts& facts, const Stored& stored) {
    std::vector<ThreadLink> links;
    links.reserve(facts.refs.size() + facts.participants.size());
    for (const auto& ref : facts.refs)
        if (!stored(ref)) links.push_back(thread_link(account_id, "r:" + ref));
    const std::string term = "s:" + facts.subject;
    for (const auto& participant : facts.participants) links.push_back(thread_link(account_id, term, participant));
    return links;
}

bool within_window(std::int64_t a, std::int64_t b) {
    // Dates come from letters; the difference is taken without overflow.
    const std::uint64_t diff = a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                     : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    return diff <= static_cast<std::uint64_t>(kConversationWindow);
}

std::int64_t shifted(std::int64_t date, std::int64_t by) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (by < 0) return date < lowest - by ? lowest : date + by;
    return date > highest - by ? highest : date + by;
}

// The conversations among a set of letters and stored keys: a union of nodes,
// each a letter or a stored key (standing for all letters with that key).
class Conversations {
public:
    struct Group {
        std::vector<std::size_t> letters;
        std::vector<std::string> keys;
    };

    void add_letter(LetterFacts facts, const std::optional<std::string>& key) {
        const std::size_t node = add_node();
        letter_nodes_.push_back(node);
        letters_.push_back(std::move(facts));
        if (key) join(node, key_node(*key));
    }

    std::size_t key_node(const std::string& key) {
        auto [it, added] = key_nodes_.try_emplace(key, 0);
        if (added) it->second = add_node();
        return it->second;
    }

    std::size_t letter_node(std::size_t letter) const { return letter_nodes_[letter]; }
    const LetterFacts& letter(std::size_t i) const { return letters_[i]; }
    std::size_t letter_count() const { return letters_.size(); }

    void join(std::size_t a, std::size_t b) {
        a = root(a);
        b = root(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

    // Links the letters among themselves: copies, named ids, and a subject
    // with a participant within the window. Letters on one subject and
    // participant sorted by date are linked to their neighbours, which links
    // every pair within the window: each gap between them is within it.
    void join_letters() {
        std::unordered_map<std::string_view, std::size_t> by_id;
        for (std::size_t i = 0; i < letters_.size(); ++i) {
            const auto& id = letters_[i].message_id;
            if (id.empty()) continue;
            auto [it, added] = by_id.try_emplace(id, i);
            if (!added) join(letter_nodes_[i], letter_nodes_[it->second]);
        }
        std::map<std::pair<std::string_view, std::string_view>, std::vector<std::pair<std::int64_t, std::size_t>>>
            by_subject;
        for (std::size_t i = 0; i < letters_.size(); ++i) {
            const auto& facts = letters_[i];
            for (const auto& ref : facts.refs)
                if (auto it = by_id.find(ref); it != by_id.end()) join(letter_nodes_[i], letter_nodes_[it->second]);
            for (const auto& participant : facts.participants)
                by_subject[{facts.subject, participant}].push_back({facts.date, i});
        }
        for (auto& [subject, dated] : by_subject) {
            std::sort(dated.begin(), dated.end());
            for (std::size_t k = 1; k < dated.size(); ++k)
                if (within_window(dated[k - 1].first, dated[k].first))
                    join(letter_nodes_[dated[k - 1].second], letter_nodes_[dated[k].second]);
        }
    }

    // The conversations, each with its letters and stored keys, keys sorted.
    std::vector<Group> groups() {
        std::unordered_map<std::size_t, Group> by_root;
        for (std::size_t i = 0; i < letters_.size(); ++i) by_root[root(letter_nodes_[i])].letters.push_back(i);
        for (const auto& [key, node] : key_nodes_) by_root[root(node)].keys.push_back(key);
        std::vector<Group> out;
        out.reserve(by_root.size());
        for (auto& [root, group] : by_root) {
            std::sort(group.keys.begin(), group.keys.end());
            out.push_back(std::move(group));
        }
        return out;
    }

    // The key the oldest of the group's letters opens.
    std::string oldest_opening_key(const Group& group) const {
        std::optional<Rank> best;
        for (std::size_t i : group.letters) {
            const Rank rank{letters_[i].date, letters_[i].opening_key};
            if (!best || rank < *best) best = rank;
        }
        return best ? std::string(best->second) : std::string();
    }

private:
    std::size_t add_node() {
        parent_.push_back(parent_.size());
        size_.push_back(1);
        return parent_.size() - 1;
    }

    std::size_t root(std::size_t node) {
        while (parent_[node] != node) {
            parent_[node] = parent_[parent_[node]];
            node = parent_[node];
        }
        return node;
    }

    std::vector<std::size_t> parent_;
    std::vector<std::size_t> size_;
    std::vector<LetterFacts> letters_;
    std::vector<std::size_t> letter_nodes_;
    std::unordered_map<std::string, std::size_t> key_nodes_;
};

Result<std::vector<std::string>> own_addresses(store::Connection& conn) {
    return store::collect_string_rows(conn, "SELECT lower(email) FROM accounts");
}

// A stored conversation as a plan weighs it: its letters, its oldest date
// and whether its key waits to be settled; read from the indexes.
struct StoredConversation {
    std::int64_t letters = 0;
    std::int64_t oldest = 0;
    bool unsettled = false;
};

// The stored conversations of `keys`, one statement for a batch.
Result<std::unordered_map<std::string, StoredConversation>> stored_conversations(store::Connection& conn,
                                                                                 std::string_view account_id,
                                                                                 const std::vector<std::string>& keys,
                                                                                 bool linked) {
    std::unordered_map<std::string, StoredConversation> out;
    for (std::size_t start = 0; start < keys.size(); start += kValuesPerStatement) {
        const std::size_t count = std::min(kValuesPerStatement, keys.size() - start);
        const std::size_t padded = store::padded_count(count);
        std::vector<store::SqlParam> params = {account_id};
        for (std::size_t i = 0; i < padded; ++i) params.push_back(keys[start + std::min(i, count - 1)]);
        const std::string unsettled =
            linked ? "EXISTS (SELECT 1 FROM thread_keys_unsettled u WHERE u.account_id = ?1 AND u.thread_key = "
                     "m.thread_key)"
                   : "0";
        VRK_TRY_ASSIGN(auto rows, conn.query_rows("SELECT m.thread_key, COUNT(*), MIN(m.date), " + unsettled +
                                                      " FROM messages m WHERE m.account_id = ?1 AND m.thread_key IN (" +
                                                      store::numbered_placeholders(2, padded) +
                                                      ") GROUP BY m.thread_key",
                                                  store::Params(params.data(), params.size()),
                                                  [](const store::Row& row) {
                                                      return std::make_pair(row.text(0),
                                                                            StoredConversation{row.integer(1),
                                                                                               row.integer(2),
                                                                                               row.flag(3)});
                                                  }));
        for (auto& [key, conversation] : rows) out[key] = conversation;
    }
    return out;
}

// A stored letter as its opening key is made of it; a letter not yet on the
// server counts with uid 0.
ParsedLetter stored_letter(const store::Row& row, int first) {
    ParsedLetter letter;
    letter.uid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.integer(first), 0, UINT32_MAX));
    letter.message_id = row.opt_text(first + 1);
    letter.subject = row.text(first + 2);
    letter.date = row.integer(first + 3);
    return letter;
}
constexpr const char* kStoredLetterColumns = "uid, message_id, subject, date";

// The refs of a stored letter, stored joined by single spaces.
std::vector<std::string> split_refs(const std::string& refs) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < refs.size();) {
        const std::size_t end = std::min(refs.find(' ', at), refs.size());
        if (end > at) out.push_back(refs.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

Status rename_thread(store::Connection& conn, std::string_view account_id, std::string_view from,
                     std::string_view to) {
    VRK_TRY(conn.execute("UPDATE messages SET thread_key = ?3 WHERE account_id = ?1 AND thread_key = ?2",
                         {account_id, from, to}));
    VRK_TRY(conn.execute("DELETE FROM thread_keys_unsettled WHERE account_id = ?1 AND thread_key = ?2",
                         {account_id, from}));
    return {};
}

// The keys of the account's keyed letters with each of `ids`, by id. The
// pluses keep SQLite on its index of ids: it would otherwise walk all of the
// account's keyed letters by its index of keys.
Result<std::unordered_map<std::string_view, std::vector<std::string>>> keys_of_ids(
    store::Connection& conn, std::string_view account_id, const std::vector<std::string_view>& ids) {
    std::unordered_map<std::string_view, std::vector<std::string>> keys;
    for (std::string_view id : ids) keys[id];
    for (std::size_t start = 0; start < ids.size(); start += kValuesPerStatement) {
        const std::size_t count = std::min(kValuesPerStatement, ids.size() - start);
        const std::size_t padded = store::padded_count(count);
        std::vector<store::SqlParam> params = {account_id};
        for (std::size_t i = 0; i < padded; ++i) params.push_back(ids[start + std::min(i, count - 1)]);
        VRK_TRY_ASSIGN(auto rows, conn.query_rows("SELECT message_id, thread_key FROM messages WHERE message_id IN (" +
                                                      store::numbered_placeholders(2, padded) +
                                                      ") AND +account_id = ?1 AND +thread_key IS NOT NULL",
                                                  store::Params(params.data(), params.size()),
                                                  [](const store::Row& row) {
                                                      return std::make_pair(row.text(0), row.text(1));
                                                  }));
        for (auto& [id, key] : rows)
            if (auto it = keys.find(id); it != keys.end()) it->second.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

Result<ThreadPlan> plan_threads(store::Connection& conn, std::string_view account_id,
                                const std::vector<const ParsedLetter*>& letters, bool linked) {
    VRK_TRY_ASSIGN(const auto own, own_addresses(conn));
    Conversations conversations;
    for (const ParsedLetter* letter : letters) conversations.add_letter(facts_of(*letter, own), std::nullopt);
    conversations.join_letters();

    // The stored letters that the letters are copies of or name, by id; one
    // statement for the batch, as for each kind of link below.
    std::unordered_set<std::string_view> batch_ids;
    std::vector<std::string_view> ids;
    for (std::size_t i = 0; i < conversations.letter_count(); ++i) {
        const LetterFacts& facts = conversations.letter(i);
        if (!facts.message_id.empty() && batch_ids.insert(facts.message_id).second) ids.push_back(facts.message_id);
    }
    std::unordered_set<std::string_view> named(batch_ids.begin(), batch_ids.end());
    for (std::size_t i = 0; i < conversations.letter_count(); ++i)
        for (const auto& ref : conversations.letter(i).refs)
            if (named.insert(ref).second) ids.push_back(ref);
    VRK_TRY_ASSIGN(const auto keys_by_id, keys_of_ids(conn, account_id, ids));
    auto join_keys = [&](std::size_t node, const std::vector<std::string>& keys) {
        for (const auto& key : keys) conversations.join(node, conversations.key_node(key));
    };
    std::vector<std::size_t> naming;  // letters whose id stored letters may name
    std::vector<ThreadLink> naming_links;
    std::vector<std::size_t> probing;  // the letter of each probe
    std::vector<DatedProbe> probes;
    for (std::size_t i = 0; i < conversations.letter_count(); ++i) {
        const LetterFacts& facts = conversations.letter(i);
        const std::size_t node = conversations.letter_node(i);
        if (!facts.message_id.empty()) join_keys(node, keys_by_id.at(facts.message_id));
        for (const auto& ref : facts.refs) join_keys(node, keys_by_id.at(ref));
        if (!linked) continue;
        if (!facts.message_id.empty()) {
            naming.push_back(i);
            naming_links.push_back(thread_link(account_id, "r:" + facts.message_id));
        }
        // A stored letter on each side within the window is enough: stored
        // letters on one side are within the window of each other, so they
        // are one conversation already.
        const std::string term = "s:" + facts.subject;
        for (const auto& participant : facts.participants) {
            const ThreadLink link = thread_link(account_id, term, participant);
            probing.insert(probing.end(), {i, i});
            probes.push_back({link, shifted(facts.date, -kConversationWindow), facts.date});
            probes.push_back({link, facts.date, shifted(facts.date, kConversationWindow)});
        }
    }
    VRK_TRY_ASSIGN(const auto named_by, keys_linked_by(conn, account_id, naming_links));
    for (std::size_t n = 0; n < naming.size(); ++n) join_keys(conversations.letter_node(naming[n]), named_by[n]);
    VRK_TRY_ASSIGN(const auto near, keys_linked_between(conn, account_id, probes));
    for (std::size_t n = 0; n < probes.size(); ++n)
        if (near[n]) join_keys(conversations.letter_node(probing[n]), {*near[n]});

    ThreadPlan plan;
    plan.keys.resize(conversations.letter_count());
    for (std::size_t i = 0; i < conversations.letter_count(); ++i)
        plan.links.push_back(links_of(account_id, conversations.letter(i), [&](const std::string& id) {
            return batch_ids.contains(id) || !keys_by_id.at(id).empty();
        }));
    const auto groups = conversations.groups();
    std::vector<std::string> stored_keys;
    for (const auto& group : groups) stored_keys.insert(stored_keys.end(), group.keys.begin(), group.keys.end());
    VRK_TRY_ASSIGN(const auto stored, stored_conversations(conn, account_id, stored_keys, linked));
    for (const auto& group : groups) {
        std::string name;
        if (group.keys.empty()) {
            name = conversations.oldest_opening_key(group);
        } else {
            // The largest stored conversation keeps its key, so that joining
            // conversations renames each letter only a few times.
            const bool joining = group.keys.size() > 1;
            std::optional<std::tuple<std::int64_t, std::int64_t, std::string_view>> largest;  // -letters, oldest, key
            StoredConversation kept;
            for (const auto& key : group.keys) {
                const auto it = stored.find(key);
                const StoredConversation found = it == stored.end() ? StoredConversation{} : it->second;
                const std::tuple<std::int64_t, std::int64_t, std::string_view> rank{-found.letters, found.oldest, key};
                if (!largest || rank < *largest) {
                    largest = rank;
                    kept = found;
                }
            }
            name = std::string(std::get<2>(*largest));
            for (const auto& key : group.keys)
                if (key != name) plan.renames.emplace_back(key, name);
            // A settled conversation keeps its key while nothing older joins it.
            bool settled = !joining && !kept.unsettled;
            const Rank kept_rank{kept.oldest, name};
            for (std::size_t i : group.letters)
                if (Rank{conversations.letter(i).date, conversations.letter(i).opening_key} < kept_rank)
                    settled = false;
            if (!settled) plan.unsettled.push_back(name);
        }
        for (std::size_t i : group.letters) plan.keys[i] = name;
    }
    std::sort(plan.renames.begin(), plan.renames.end());
    return plan;
}

Status join_threads(store::Connection& conn, std::string_view account_id, const ThreadPlan& plan) {
    for (const auto& [from, to] : plan.renames) VRK_TRY(rename_thread(conn, account_id, from, to));
    for (const auto& key : plan.unsettled)
        VRK_TRY(conn.execute("INSERT OR IGNORE INTO thread_keys_unsettled (account_id, thread_key) VALUES (?1, ?2)",
                             {account_id, key}));
    return {};
}

Result<std::string> assign_thread_keys(store::Connection& conn, std::string_view account_id,
                                       const ParsedLetter& letter) {
    // The store's opening keys the letters of stores that may have no links yet.
    VRK_TRY_ASSIGN(const bool linked, thread_links_present(conn));
    VRK_TRY_ASSIGN(auto plan, plan_threads(conn, account_id, {&letter}, linked));
    return std::move(plan.keys.front());
}

Status settle_thread_keys(store::Store& store) {
    for (;;) {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(const bool present, store::derived_schema_current(*conn, kUnsettledPrefix, unsettled_objects()));
        if (!present) return {};
        VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn, store::Transaction::Kind::Immediate));
        VRK_TRY_ASSIGN(auto waiting, conn->query_rows("SELECT account_id, thread_key FROM thread_keys_unsettled LIMIT ?1",
                                                      {kSettledPerStep}, [](const store::Row& row) {
                                                          return std::make_pair(row.text(0), row.text(1));
                                                      }));
        if (waiting.empty()) return tx.commit();
        for (const auto& [account_id, key] : waiting) {
            // The key of a conversation is decided by its letters of the oldest date.
            VRK_TRY_ASSIGN(auto oldest,
                           conn->query_rows(std::string("SELECT ") + kStoredLetterColumns +
                                                " FROM messages WHERE account_id = ?1 AND thread_key = ?2 AND date = "
                                                "(SELECT MIN(date) FROM messages WHERE account_id = ?1 AND "
                                                "thread_key = ?2)",
                                            {account_id, key}, [](const store::Row& row) {
                                                const ParsedLetter letter = stored_letter(row, 0);
                                                return opening_key(grouping_subject(letter), letter);
                                            }));
            VRK_TRY(conn->execute("DELETE FROM thread_keys_unsettled WHERE account_id = ?1 AND thread_key = ?2",
                                  {account_id, key}));
            if (oldest.empty()) continue;
            const std::string settled = *std::min_element(oldest.begin(), oldest.end());
            if (settled != key) VRK_TRY(rename_thread(*conn, account_id, key, settled));
        }
        VRK_TRY(tx.commit());
    }
}

Status keep_thread_links(store::Connection& conn) {
    VRK_TRY_ASSIGN(const bool links_current, thread_links_current(conn));
    VRK_TRY_ASSIGN(const bool unsettled_current,
                   store::derived_schema_current(conn, kUnsettledPrefix, unsettled_objects()));
    if (links_current && unsettled_current) return {};
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(conn, store::Transaction::Kind::Immediate));
    if (!unsettled_current) VRK_TRY(store::remake_derived_schema(conn, kUnsettledPrefix, unsettled_objects()));
    if (links_current) return tx.commit();
    VRK_TRY(remake_thread_links(conn));
    VRK_TRY_ASSIGN(const auto own, own_addresses(conn));
    // Only what the links are made of is kept of each letter.
    struct StoredRow {
        std::int64_t id = 0;
        std::string account_id;
        std::optional<std::string> key;
        LetterFacts facts;
    };
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(std::string("SELECT id, account_id, thread_key, refs, from_addr, "
                                                          "to_addrs, cc_addrs, ") +
                                                  kStoredLetterColumns + " FROM messages",
                                              {}, [&](const store::Row& row) {
                                                  ParsedLetter letter = stored_letter(row, 7);
                                                  letter.refs = split_refs(row.text(3));
                                                  letter.from_addr = row.text(4);
                                                  letter.to_addrs = row.text(5);
                                                  letter.cc_addrs = row.text(6);
                                                  return StoredRow{row.integer(0), row.text(1), row.opt_text(2),
                                                                   facts_of(letter, own)};
                                              }));
    std::map<std::string, std::vector<StoredRow*>> by_account;
    for (auto& row : rows) by_account[row.account_id].push_back(&row);
    for (const auto& [account_id, stored] : by_account) {
        Conversations conversations;
        std::unordered_set<std::string> ids;
        for (const StoredRow* row : stored)
            if (!row->facts.message_id.empty()) ids.insert(row->facts.message_id);
        std::vector<StoredLink> links;
        for (StoredRow* row : stored) {
            for (const ThreadLink& link :
                 links_of(account_id, row->facts, [&](const std::string& id) { return ids.contains(id); }))
                links.push_back({row->id, row->facts.date, link});
            conversations.add_letter(std::move(row->facts), row->key);
        }
        conversations.join_letters();
        VRK_TRY(store_thread_links(conn, links));
        // A conversation split under several keys, or with letters not yet
        // keyed, is joined under the key of its oldest letter; the others keep
        // the keys they have.
        for (const auto& group : conversations.groups()) {
            bool keyless = false;
            for (std::size_t i : group.letters) keyless = keyless || !stored[i]->key;
            if (group.keys.size() < 2 && !keyless) continue;
            const std::string name = conversations.oldest_opening_key(group);
            for (const auto& key : group.keys)
                if (key != name) VRK_TRY(rename_thread(conn, account_id, key, name));
            for (std::size_t i : group.letters)
                if (!stored[i]->key)
                    VRK_TRY(conn.execute("UPDATE messages SET thread_key = ?2 WHERE id = ?1", {stored[i]->id, name}));
        }
    }
    return tx.commit();
}

Status thread_links_kept(store::Store& store, store::Connection& conn) {
    if (store.lookup_cache().get(kLinksKeptKey)) return {};
    VRK_TRY(keep_thread_links(conn));
    store.lookup_cache().put(kLinksKeptKey, true);
    return {};
}

}  // namespace vrk::mail
