// Plan items tested against the thread they came from and the user before they
// are offered: the date the quote really says beats the model's, the due moment
// in Moscow time, past and undated items, who owes whom (a request in the
// user's own letter is his request to others; a promise put down as theirs may
// be his), and a reason when an item should not be offered at all. Each change
// leaves a short note in Russian. Filling the letters' facts is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/writer/identity.hpp"
#include "core/writer/plan_items.hpp"

namespace vrk::writer {

// What the caller knows of one letter (or chat message) of the thread, in the
// order the prompt numbered them.
struct LetterContext {
    std::string to_names;    // To recipients other than the user, by name or bare address, ", "-joined
    std::string body;        // the letter's own words, the quoted tail cut off
    std::string outside_to;  // To recipients outside the user's mail domains, ", "-joined
    std::string addressees;  // the names the greeting addresses when `addressed_to_others`, else empty
    std::int64_t date = 0;   // Unix seconds
    bool mine = false;       // sent from one of the user's addresses
    bool to_me = false;      // one of the user's addresses is in the To line
    bool same_side = false;  // not `mine`, and the sender's domain is one of the user's
    bool automatic = false;  // the sender is a no-reply address
    bool addressed_to_others = false;  // the greeting names people and none is the user
};

struct PlanLine {
    std::optional<std::uint64_t> letter;
    std::string kind;
    std::string title;
    std::string quote;
    std::string with;
    std::vector<std::string> notes;          // what was changed and why, in order
    std::optional<std::string> skip_reason;  // why the line is not to be offered
    std::int64_t due = 0;                    // Unix seconds; 0 for none
    bool timed = false;                      // the item named a time of day and has a date of its own
    bool own_due = false;  // false when `due` is only the letter's date standing in for a missing one

    bool operator==(const PlanLine&) const = default;
};

// One line per item, in order. `now` is Unix seconds. Never fails.
std::vector<PlanLine> annotate_plan_items(std::vector<PlanItem> items, std::span<const LetterContext> letters,
                                          const UserIdentity& identity, std::int64_t now);

// Whether the text holds one of the words that make a request ("прошу",
// "ждём", "просьба" …), as a whole word.
bool has_request_word(std::string_view text);

// Whether a quote reads as a promise of the writer's side: it opens with "я",
// has "я" followed by a real verb among its first ten words, or has a
// first-person plural verb ("сделаем", "направим") among its first four.
// Never for a text with a request word.
bool looks_like_our_promise(std::string_view text);

}  // namespace vrk::writer
