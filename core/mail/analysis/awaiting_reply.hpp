// Letters that wait for the user's answer: the complaints in the inbox whose
// thread the user has not answered, and the text tests that tell whether a
// letter asks the user something personally. Scoring the reply queue and
// announcing VIP letters belong to their own callers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// An unanswered complaint: the letter's line and the sentence that complains.
struct ComplaintLetter {
    MessageSummary summary;
    std::string snippet;  // 1 to 220 characters

    bool operator==(const ComplaintLetter&) const = default;
};

// Inbox letters of the last `days_back` days (before `now`) that voice
// discontent and whose thread's newest letter is not the user's, newest first,
// at most `max_count`. Only the newest letter of a thread from another person
// is examined. Fails only when the accounts or the letters cannot be read; a
// letter whose lookups fail is kept (answer check) or dropped (its line).
Result<std::vector<ComplaintLetter>> complaints_awaiting_reply(store::Store& store, std::uint32_t days_back,
                                                               std::uint32_t max_count, std::int64_t now);

// The sentence around the first complaint phrase, trimmed and cut to 220
// characters; nothing without such a phrase.
std::optional<std::string> complaint_snippet(std::string_view text);

// At least two plain words and either a request word or a "?".
bool looks_like_question(std::string_view text);

// At least two words that are neither links nor addresses and hold two letters or more.
bool has_plain_words(std::string_view text);

// The lower-cased words (3 characters or more) of the accounts' sender names,
// each once, in the order first met.
std::vector<std::string> sender_name_words(std::span<const AccountSummary> accounts);

// Whether a letter to `recipients` (a comma-separated list) is meant for the
// user personally: it names no address, goes to the user alone, or goes to the
// user and others and names the user (a name word's stem) in its first 240
// characters. `own_addresses` are lower-cased.
bool addressed_personally(std::string_view recipients, std::span<const std::string> own_addresses,
                          std::span<const std::string> name_words, std::string_view text);

// Payment, debt, suspension and subscription notices.
bool looks_like_billing_notice(std::string_view text);

}  // namespace vrk::mail
