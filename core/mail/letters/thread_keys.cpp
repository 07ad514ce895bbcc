#include "core/mail/letters/thread_keys.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/mail/parse/address_lists.hpp"
#include "core/mail/parse/subject.hpp"
#include "core/store/connection.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// A conversation on one subject continues only while its letters stay within
// 30 days of each other; older letters on that subject start a new one.
constexpr std::uint64_t kConversationWindow = 2'592'000;
// Shorter subjects ("Привет", "Вопрос") are too common to group strangers' letters by.
constexpr std::size_t kMinSubjectChars = 8;
constexpr std::string_view kNoSubject = "(без темы)";
// U+10FFFF in UTF-8: keys compare bytewise, so every key that begins with a
// prefix sorts below the prefix followed by the largest code point.
constexpr std::string_view kAfterEveryKey = "\xF4\x8F\xBF\xBF";

struct SubjectCandidate {
    std::string key;
    std::string from_addr;
    std::string to_addrs;
    std::string cc_addrs;
    std::int64_t date = 0;
};

bool within_window(std::int64_t a, std::int64_t b) {
    // Dates come from letters; the difference is taken without overflow.
    const std::uint64_t diff = a > b
                                   ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                   : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    return diff <= kConversationWindow;
}

bool share_address(const std::set<std::string>& a, const std::set<std::string>& b) {
    const auto& smaller = a.size() <= b.size() ? a : b;
    const auto& larger = a.size() <= b.size() ? b : a;
    for (const auto& address : smaller) {
        if (larger.contains(address)) return true;
    }
    return false;
}

// The key of the stored letter of the account that the letter names last in
// its refs (normally the direct parent), passing over letters not yet keyed.
Result<std::optional<std::string>> referenced_key(store::Connection& conn,
                                                  std::string_view account_id,
                                                  const std::vector<std::string>& refs) {
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        VRK_TRY_ASSIGN(
            auto keys,
            conn.query_rows("SELECT thread_key FROM messages WHERE account_id = ?1 AND "
                            "message_id = ?2 AND thread_key IS NOT NULL LIMIT 1",
                            {account_id, *it}, [](const store::Row& row) { return row.text(0); }));
        if (!keys.empty()) return std::optional<std::string>(std::move(keys.front()));
    }
    return std::optional<std::string>();
}

}  // namespace

std::optional<std::string> subject_key_prefix(const ParsedLetter& letter) {
    const std::string subject = strip_reply_prefixes(letter.subject);
    if (text::char_count(subject) < kMinSubjectChars || subject == kNoSubject) return std::nullopt;
    return "s:" + subject + "|";
}

bool key_under_subject_prefix(std::string_view key, std::string_view prefix) {
    // The same keys as prefix <= key < prefix + kAfterEveryKey.
    return key.starts_with(prefix) && key.substr(prefix.size()) < kAfterEveryKey;
}

std::string own_thread_id(const ParsedLetter& letter) {
    // An empty Message-ID names nothing: taken as the id, it would put every
    // such letter of the account into one conversation.
    if (letter.message_id && !letter.message_id->empty()) return *letter.message_id;
    return std::to_string(letter.uid) + "-" + std::to_string(letter.date);
}

Result<std::string> assign_thread_keys(store::Connection& conn, std::string_view account_id,
                                       const ParsedLetter& letter) {
    VRK_TRY_ASSIGN(auto referenced, referenced_key(conn, account_id, letter.refs));
    if (referenced) return std::move(*referenced);

    const auto subject_prefix = subject_key_prefix(letter);
    if (!subject_prefix) return "id:" + own_thread_id(letter);
    const std::string& prefix = *subject_prefix;

    VRK_TRY_ASSIGN(auto own, store::collect_string_rows(conn, "SELECT lower(email) FROM accounts"));
    const auto participants =
        participant_addresses({letter.from_addr, letter.to_addrs, letter.cc_addrs}, own);
    // Nobody but the user takes part: no earlier conversation can share anyone.
    if (participants.empty()) return prefix + own_thread_id(letter);

    VRK_TRY_ASSIGN(
        auto candidates,
        conn.query_rows(
            "SELECT thread_key, from_addr, to_addrs, cc_addrs, date FROM messages WHERE "
            "account_id = ?1 AND thread_key >= ?2 AND thread_key < ?3 ORDER BY date DESC "
            "LIMIT 50",
            {account_id, prefix, prefix + std::string(kAfterEveryKey)}, [](const store::Row& row) {
                return SubjectCandidate{row.text(0), row.text(1), row.text(2), row.text(3),
                                        row.integer(4)};
            }));
    for (const auto& candidate : candidates) {
        if (!within_window(candidate.date, letter.date)) continue;
        const auto theirs = participant_addresses(
            {candidate.from_addr, candidate.to_addrs, candidate.cc_addrs}, own);
        if (share_address(participants, theirs)) return candidate.key;
    }
    return prefix + own_thread_id(letter);
}

}  // namespace vrk::mail
