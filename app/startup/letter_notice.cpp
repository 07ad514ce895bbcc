// The line is looked for once per letter: the first notice that finds it keeps
// it, so the reminders that follow ask no model. The model gets only the
// letter's own words, at most 4000 characters, and a short answer budget.
#include "app/startup/letter_notice.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "app/models/mailbox_model.hpp"
#include "app/records/vip_letter.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/updater/bounded_wait.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/letters/letter_lookups.hpp"
#include "core/persons/vip_nudge.hpp"
#include "core/proposals/letter_requests.hpp"
#include "core/text/unicode.hpp"

namespace vrk::startup {
namespace {

constexpr std::size_t kBodyChars = 4000;
constexpr std::uint32_t kAnswerTokens = 80;
constexpr float kTemperature = 0.1f;
constexpr std::size_t kAskChars = 160;
constexpr std::string_view kAskPrefix = "Ждут от вас:";
// Models like to wrap the line as a quotation or end it as a sentence.
constexpr std::array<std::string_view, 4> kWrapping = {"\"", ".", "«", "»"};

constexpr const char* kAskPrompt =
    "По письму определи, что отправитель ждёт от получателя (руководителя). "
    "Ответь одной строкой до 15 слов, начиная с глагола в неопределённой форме: "
    "«подтвердить сроки поставки до пятницы», «согласовать договор», "
    "«ответить, удобна ли встреча во вторник». Срок — только если он есть в письме. "
    "Если ничего конкретного не ждут — «ответить на письмо». "
    "Без кавычек, пояснений и точки в конце.";

struct LetterContext {
    std::string body;
    std::optional<std::string> ask;  // kept by an earlier notice
};

Result<LetterContext> letter_context(store::Store& store, std::int64_t letter_id) {
    VRK_TRY_ASSIGN(auto letter, mail::message_body_by_id(store, letter_id));
    VRK_TRY_ASSIGN(auto ask, persons::vip_nudge_ask(store, letter_id));
    return LetterContext{std::move(letter.body), std::move(ask)};
}

// The line without any run of the wrapping marks at either end.
std::string_view strip_wrapping(std::string_view line) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto mark : kWrapping) {
            if (line.starts_with(mark)) {
                line.remove_prefix(mark.size());
                changed = true;
            }
            if (line.ends_with(mark)) {
                line.remove_suffix(mark.size());
                changed = true;
            }
        }
    }
    return line;
}

boost::asio::awaitable<std::optional<std::string>> ask_model(const shell::AppHandle& app,
                                                             shell::AppState& state,
                                                             const persons::VipCandidate& letter,
                                                             const std::string& body) {
    auto model = co_await models::require_mailbox_model(app.runtime(), state, letter.account_id);
    if (!model) co_return std::nullopt;
    gateway::ChatRequest request;
    request.messages = {
        {gateway::MsgRole::System, kAskPrompt},
        {gateway::MsgRole::User, "От: " + letter.from_name + " <" + letter.from_addr +
                                     ">\nТема: " + letter.subject + "\n\n" +
                                     std::string(text::prefix_chars(body, kBodyChars))},
    };
    request.task = "brief";
    request.max_tokens = kAnswerTokens;
    request.temperature = kTemperature;
    request.fast = true;
    auto answer = co_await updater::within(*state.models().clock(), kAskModelLimit,
                                           (*model)->complete(std::move(request)));
    if (!answer || !*answer) co_return std::nullopt;
    co_return ask_from_answer((*answer)->text);
}

// The stored line as it was kept; else a new one, kept for later notices.
boost::asio::awaitable<std::string> find_ask(const shell::AppHandle& app, shell::AppState& state,
                                             const persons::VipCandidate& letter) {
    const std::int64_t id = letter.message_id;
    // A letter that cannot be read (deleted since the loop's query) still gets
    // its notice, with the plain line.
    auto context = co_await shell::run_blocking(app.runtime(),
                                                [&] { return letter_context(state.store(), id); });
    LetterContext found = context ? std::move(*context) : LetterContext{};
    if (found.ask && !text::trim(*found.ask).empty()) co_return *found.ask;

    std::optional<std::string> ask;
    if (!text::trim(found.body).empty()) ask = co_await ask_model(app, state, letter, found.body);
    if (!ask) ask = proposals::request_sentence(found.body);
    std::string line = ask ? std::move(*ask) : std::string(kPlainAsk);
    // Not kept, the line is looked for again at the next notice; nothing worse.
    (void)co_await shell::run_blocking(
        app.runtime(), [&] { return persons::save_vip_nudge(state.store(), id, line); });
    co_return line;
}

}  // namespace

std::optional<std::string> ask_from_answer(std::string_view answer) {
    std::string_view line;
    while (line.empty() && !answer.empty()) {
        const auto end = answer.find('\n');
        line = text::trim(answer.substr(0, end));
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
    }
    line = text::trim(strip_wrapping(line));
    if (line.starts_with(kAskPrefix)) line = text::trim(line.substr(kAskPrefix.size()));
    if (line.empty()) return std::nullopt;
    return std::string(text::prefix_chars(line, kAskChars));
}

boost::asio::awaitable<void> deliver_letter_notice(const shell::AppHandle& app,
                                                   shell::AppState& state,
                                                   const persons::VipCandidate& letter,
                                                   const LetterNotice& notice) {
    const std::string ask = co_await find_ask(app, state, letter);
    (void)app.shell().notify(notice.title, notice.subject + "\nЖдут от вас: " + ask);
    (void)events::emit_record_event(
        app.events(), events::names::kVipLetter,
        records::VipLetter{letter.message_id, notice.title, letter.subject});
}

}  // namespace vrk::startup
