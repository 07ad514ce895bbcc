// A letter thread turned into the text a language model reads: each letter's
// own words without the quoted history, under a header that says who wrote it
// to whom and when, marked when it is the user's own, when it is addressed to
// the user and when it is the letter being answered, with a short who-wrote-
// to-whom table on top. The marks keep the model from taking the user's own
// requests for requests made to him. Pure functions; none fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/mail/letters/message_detail.hpp"
#include "core/writer/identity.hpp"

namespace vrk::writer {

// A letter's own words are enough to follow a thread; a long letter is cut, and
// the thread keeps its newest letters within the whole limit.
inline constexpr std::size_t kLetterBodyChars = 6'000;
inline constexpr std::size_t kThreadBlocksChars = 24'000;

// The recipients of an address line as short names joined with ", ": the user
// as "вы", others by display name or else by address. The line is split at
// every comma, including one inside a quoted display name.
std::string recipients_for_prompt(std::string_view list, const UserIdentity& identity);

// "КТО КОМУ ПИСАЛ …" with one numbered line per letter and the closing hint
// about whose requests are whose; ends with a blank line.
std::string who_wrote_to_whom_block(std::span<const mail::MessageDetail> letters, const UserIdentity& identity);

// Whether the address belongs to an automatic sender (noreply, notifications,
// robot, news …): requests from such senders are nobody's requests.
bool is_noreply(std::string_view address);

// The thread as the model sees it: letter blocks numbered by their position in
// `letters` (oldest first), the oldest dropped once the blocks would pass the
// limit, so the first block shown may be [3]; the who-wrote-to-whom table of
// every letter in front when there is more than one. `answered` marks the
// letter the user answers or continues. No letters give an empty text.
std::string thread_prompt_text(std::span<const mail::MessageDetail> letters, const UserIdentity& identity,
                               std::optional<std::int64_t> answered);

}  // namespace vrk::writer
