// The bookkeeping of each letter is written before its notice goes out, so a
// notice that fails is not repeated and a restart neither announces a letter
// twice nor loses count of its reminders; without it, no notice goes out.
#include "app/startup/letter_reminders.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/shell/store_jobs.hpp"
#include "core/persons/person_rules.hpp"
#include "core/persons/vip_nudge.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::startup {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86'400;
// The candidates cover three days of inbox letters.
constexpr std::int64_t kLookBack = 3 * kDay;
// A letter is announced only while it is fresh: under two hours old, and not
// more than ten minutes older than the loop, so a start after a long pause does
// not pour out announcements of letters the user may long have read.
constexpr std::int64_t kFreshFor = 2 * kHour;
constexpr std::int64_t kBeforeStart = 600;
// Reminders per pass; the rest wait a minute, so a morning backlog comes in a trickle.
constexpr int kRemindersPerPass = 4;
// After the second reminder the letter is left to the user.
constexpr std::int64_t kMaxReminds = 2;

struct PassInput {
    std::vector<persons::VipCandidate> letters;
    std::unordered_map<std::string, persons::PersonRuleEntry> rules;
};

std::string display_name(const persons::VipCandidate& letter) {
    return text::trim(letter.from_name).empty() ? letter.from_addr : letter.from_name;
}

bool reminder_due(const persons::VipCandidate& letter, const persons::PersonRule& rule,
                  const persons::VipNudge& nudge, std::int64_t now) {
    if (!letter.ask || rule.reply_hours < 1 || nudge.reminds >= kMaxReminds) return false;
    const std::int64_t span = rule.reply_hours * kHour;
    return now >= letter.date + (nudge.reminds + 1) * span &&
           (!nudge.remind_at || now - *nudge.remind_at >= span);
}

}  // namespace

std::string_view day_word(std::int64_t days) {
    const std::int64_t last = days % 10;
    const std::int64_t last_two = days % 100;
    if (last == 1 && last_two != 11) return "день";
    if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14)) return "дня";
    return "дней";
}

LetterNotice announcement_notice(std::string_view sender, std::string subject) {
    return {"Важное письмо · " + std::string(sender), std::move(subject), "Важное письмо"};
}

LetterNotice reminder_notice(std::string_view sender, std::string subject, std::int64_t age) {
    const std::int64_t hours = std::max<std::int64_t>(age / kHour, 1);
    std::string phrase = std::to_string(hours) + " ч";
    if (age >= kDay) {
        const std::int64_t days = hours / 24;
        const std::int64_t rest = hours % 24;
        phrase = std::to_string(days) + " " + std::string(day_word(days));
        if (rest != 0) phrase += " " + std::to_string(rest) + " ч";
    }
    return {"Нет ответа " + std::to_string(hours) + " ч · " + std::string(sender),
            std::move(subject), "Нет ответа " + phrase};
}

boost::asio::awaitable<void> run_letter_pass(const shell::AppHandle& app, shell::AppState& state,
                                             std::int64_t now, std::int64_t started_at) {
    auto input = co_await shell::run_blocking(app.runtime(), [&]() -> Result<PassInput> {
        VRK_TRY_ASSIGN(auto letters, persons::vip_candidates(state.store(), now - kLookBack));
        VRK_TRY_ASSIGN(auto rules, persons::person_rules_by_email(state.store()));
        return PassInput{std::move(letters), std::move(rules)};
    });
    if (!input) co_return;

    int budget = kRemindersPerPass;
    for (const auto& letter : input->letters) {
        const auto rule = input->rules.find(letter.from_addr);
        if (rule == input->rules.end()) continue;
        auto nudge = persons::vip_nudge_state(state.store(), letter.message_id);
        if (!nudge) continue;

        // A notice whose mark cannot be written is held back: sent anyway, it
        // would come again every minute for as long as the store refuses writes.
        std::optional<LetterNotice> notice;
        if (!nudge->new_at) {
            const bool announce = rule->second.rule.notify_new && letter.ask &&
                                  now - letter.date < kFreshFor &&
                                  letter.date > started_at - kBeforeStart;
            if (persons::vip_nudge_mark(state.store(), letter.message_id, true, now) && announce)
                notice = announcement_notice(display_name(letter), letter.subject);
        } else if (budget > 0 && reminder_due(letter, rule->second.rule, *nudge, now)) {
            if (persons::vip_nudge_mark(state.store(), letter.message_id, false, now)) {
                notice = reminder_notice(display_name(letter), letter.subject, now - letter.date);
                --budget;
            }
        }
        if (notice) co_await deliver_letter_notice(app, state, letter, *notice);
    }
}

boost::asio::awaitable<void> letter_reminder_loop(shell::AppHandle app,
                                                  std::function<std::int64_t()> now,
                                                  WaitTick wait) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    const std::int64_t started_at = now();
    do {
        co_await run_letter_pass(app, *state, now(), started_at);
    } while (co_await wait(kLetterTick));
}

boost::asio::awaitable<void> letter_reminder_loop(shell::AppHandle app) {
    co_await letter_reminder_loop(
        std::move(app), [] { return time::unix_seconds_now(); }, timer_ticks());
}

}  // namespace vrk::startup
