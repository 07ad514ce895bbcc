// One notice of the letter reminder loop about a letter from an important
// person: the line saying what the sender expects (kept from an earlier notice,
// asked of the mailbox's model, taken from the letter's own words, or the
// plain fallback), then the desktop notice and "vip-letter" for the page.
// Which letters get a notice, and when, is the loop's (letter_reminders.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/persons/vip_letters.hpp"

namespace vrk::startup {

// The model's answer is abandoned after this long, on the model clock.
inline constexpr std::chrono::seconds kAskModelLimit{25};
// What the user is asked to do when neither the model nor the letter says more.
inline constexpr std::string_view kPlainAsk = "ответить на письмо";

struct LetterNotice {
    std::string title;
    std::string subject;  // the letter's, as stored
    std::string label;    // the notice without the sender, for channels that show the sender apart

    bool operator==(const LetterNotice&) const = default;
};

// The line of a model's answer that says what the sender expects: its first
// non-blank line without surrounding quotes, guillemets and full stops and
// without a leading "Ждут от вас:", cut to 160 characters; none when nothing is left.
std::optional<std::string> ask_from_answer(std::string_view answer);

// Never fails: a step that cannot be done gives way to the next source of the
// line, and a notice or event that cannot be sent is dropped. A line found
// anew is kept for the letter's later notices.
boost::asio::awaitable<void> deliver_letter_notice(const shell::AppHandle& app,
                                                   shell::AppState& state,
                                                   const persons::VipCandidate& letter,
                                                   const LetterNotice& notice);

}  // namespace vrk::startup
