// The letter reminder loop: once a minute, the first time at once and with
// missed ticks caught up, it looks at the last three days' inbox letters from
// persons with a rule, announces a new one that waits for the user's answer
// and reminds of one still unanswered after the rule's reply time, at most
// twice. Which letters are candidates is the store's (core/persons/vip_letters);
// what a notice says and where it goes is letter_notice.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/startup/letter_notice.hpp"
#include "app/startup/reminder_loop.hpp"

namespace vrk::startup {

inline constexpr std::chrono::seconds kLetterTick{60};

// "день", "дня" or "дней" after a count of days.
std::string_view day_word(std::int64_t days);

// The notice of a new letter, and of one unanswered for `age` seconds.
LetterNotice announcement_notice(std::string_view sender, std::string subject);
LetterNotice reminder_notice(std::string_view sender, std::string subject, std::int64_t age);

// One pass at `now` of a loop that started at `started_at` (both Unix
// seconds). Never fails: a pass that cannot read the candidates does nothing,
// a letter whose bookkeeping cannot be read waits for the next pass.
boost::asio::awaitable<void> run_letter_pass(const shell::AppHandle& app, shell::AppState& state,
                                             std::int64_t now, std::int64_t started_at);

// `now` gives Unix seconds; the loop ends when `wait` says so.
boost::asio::awaitable<void> letter_reminder_loop(shell::AppHandle app,
                                                  std::function<std::int64_t()> now, WaitTick wait);
// With the system clock and the runtime's timer, for the life of the process.
boost::asio::awaitable<void> letter_reminder_loop(shell::AppHandle app);

}  // namespace vrk::startup
