/*
 * Asks a language model what matters in a mail thread and keeps the parsed result in the settings
 * store. A call passes from the cached list to the letters with the user's identity, then the
 * pattern hints, the mailbox's model, the prompt and the answer reader, and ends by writing the
 * cache. The first failure on that path ends the call with its error, but a failed cache read or
 * write does not. The key and request builders depend on nothing but their arguments, so the
 * coroutine holds all the input and output.
 */
#include "app/models/thread_facts.hpp"

#include <algorithm>

#include "app/models/mailbox_model.hpp"
#include "app/models/model_alerts.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/facts/fact_answer.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/identity.hpp"
#include "core/writer/thread_text.hpp"

namespace vrk::models {
namespace {

// The hint block and the answer stay short: the model reads the thread itself.
constexpr std::size_t kMaxHints = 40;
// The prompt asks for at most 7 points, most urgent first, so cutting a longer answer at this
// limit drops its least urgent end.
constexpr std::size_t kMaxFacts = 8;

constexpr const char* kSystemText =
    "Ты выделяешь главное в переписке для пользователя, который будет на неё отвечать или по ней действовать. "
    "Не пересказывай и не выписывай значения ради значений: телефон, адрес, ИНН, номер счёта, сумма или дата сами "
    "по себе — не пункт. Пункт — это смысл: что решили, что просят или спрашивают у пользователя и ещё не получили "
    "ответа, что пообещали пользователю, к какому сроку, что изменилось по сравнению с прежним (было → стало), где "
    "расхождение, риск или подвох. Сумма или дата входит в пункт, только когда она часть такого смысла («аванс 30% "
    "— 150 000 ₽ до 15 марта, иначе сдвиг сроков»).\n"
    "Верни ТОЛЬКО JSON-массив без пояснений и разметки, каждый объект в одну строку: [{\"kind\": \"ждут от вас|вы "
    "ждёте|договорились|срок|деньги|изменилось|риск\", \"value\": \"суть одной фразой, до 12 слов, с конкретикой "
    "(кто, что, когда, сколько)\", \"about\": \"что из этого следует для пользователя или что сделать, до 14 "
    "слов\", \"who\": \"кто → кому или кого касается, коротко; пусто, если неясно\", \"quote\": \"дословный "
    "фрагмент письма 2–6 слов, по которому видно этот пункт\", \"letters\": [номера писем]}]. От 2 до 7 пунктов, "
    "самое срочное и требующее действия — первым: «ждут от вас», ближайшие сроки, затем договорённости, изменения, "
    "риски. Объединяй повторы. Если в переписке ничего такого нет — верни []. Письма пользователя помечены «(это "
    "вы)»; «вы» — это пользователь. Просьба или срок из письма «(это вы)» — это то, что пользователь ждёт от "
    "получателей: kind «вы ждёте», в «who» — кто должен. Только то, что есть в переписке.";

// A fact of kind "срок", value "15 марта", context "до 15 марта" and letters 1 and 3 becomes "-
// срок: 15 марта — «до 15 марта» [1,3]".
std::string hint_line(const PatternFact& fact) {
    std::string numbers;
    for (auto n : fact.letters) {
        if (!numbers.empty()) numbers += ',';
        numbers += std::to_string(n);
    }
    return "- " + fact.kind + ": " + fact.value + " — «" + fact.context + "» [" + numbers + "]";
}

}  // namespace

// Ids 12 and 7 give "facts_ai:v4:12,7", while 7 and 12 give another key, so callers must keep one
// order to hit the cache. The prompt, the identity and the model are not part of the key: after a
// change to them, old lists go on being served until a refresh or a new prefix.
std::string thread_facts_cache_key(const std::vector<std::int64_t>& ids) {
    std::string key = "facts_ai:v4:";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) key += ',';
        key += std::to_string(ids[i]);
    }
    return key;
}

gateway::ChatRequest thread_facts_request(const persons::UserIdentity& identity,
                                          const std::vector<mail::MessageDetail>& letters,
                                          const std::vector<PatternFact>& hints) {
    std::string lines;
    for (std::size_t i = 0; i < hints.size() && i < kMaxHints; ++i) {
        if (i) lines += '\n';
        lines += hint_line(hints[i]);
    }
    // With no hints the heading stays and an empty block follows it, so the layout of the prompt
    // does not change.
    std::string user = "Значения, найденные в письмах без ИИ (подсказка, не список для вывода):\n" + lines +
                       "\n\nПереписка:\n\n" + writer::thread_prompt_text(letters, identity, std::nullopt);
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::System, writer::prompt_block(identity) + "\n" + kSystemText},
                        {gateway::MsgRole::User, std::move(user)}};
    request.task = "summary";
    request.max_tokens = 2400;
    request.temperature = 0.1f;
    return request;
}

boost::asio::awaitable<Result<std::vector<facts::KeyFact>>> thread_facts_from_model(
    shell::AppHandle app, shell::AppState& state, std::vector<std::int64_t> ids, bool refresh) {
    auto& runtime = app.runtime();
    auto store = state.store_handle();
    // Built on a refresh too: that skips the read below but still overwrites the entry at the end.
    const std::string key = thread_facts_cache_key(ids);

    // A cached list that reads is answered as it stands; anything else asks anew.
    if (!refresh) {
        // Captures by reference hold because the coroutine waits for the job, keeping `store` and
        // `key` alive in its frame.
        auto read = [&store, &key] { return store->get_setting(key); };
        auto cached = co_await shell::run_blocking(runtime, read);
        if (cached && *cached)
            if (auto list = facts::KeyFact::deserialize_list(**cached)) co_return std::move(*list);
    }

    // Jobs and requests are named before they are awaited: g++ 12 destroys a
    // temporary that lives across a co_await twice.
    auto material = co_await store_jobs::letters_with_identity_job(runtime, store, ids);
    if (!material) co_return material.error();

    std::vector<PatternFact> hints;
    // Having no finder is fine, but a finder that fails ends the call before the model is asked.
    if (const auto& finder = state.models().pattern_facts()) {
        auto found = co_await finder(app, ids);
        if (!found) co_return found.error();
        hints = std::move(*found);
    }

    std::optional<std::string> mailbox;
    // The first letter decides whose model is asked, even when the thread spans several mailboxes.
    // Without letters the mailbox stays unset and the choice is left to require_mailbox_model.
    if (!material->letters.empty()) mailbox = material->letters.front().summary.account_id;
    auto model = co_await require_mailbox_model(runtime, state, mailbox);
    if (!model) co_return model.error();

    const std::string label = (*model)->label();
    auto request = thread_facts_request(material->identity, material->letters, hints);
    auto answer = co_await (*model)->complete(std::move(request));
    if (!answer) co_return report_model_alert(app.events(), label, std::move(answer).error());
    clear_model_alert(app.events());

    // An answer that cannot be read returns here, before the cache is written, so the entry from
    // an earlier call survives.
    auto read = facts::read_fact_answer(answer->text);
    if (!read) co_return CoreError::other("модель вернула ответ не в том формате: " + read.error().text());
    std::vector<facts::KeyFact> kept;
    for (auto& fact : *read) {
        // Tested before each push, and blank values take no place: of ten facts with the second
        // blank, the first and the third to ninth are kept.
        if (kept.size() == kMaxFacts) break;
        if (!text::trim(fact.value).empty()) kept.push_back(std::move(fact));
    }
    // A cache that cannot be written only costs a model request next time.
    const std::string text = facts::KeyFact::serialize_list(kept);
    auto write = [&store, &key, &text] { return store->set_setting(key, text); };
    (void)co_await shell::run_blocking(runtime, write);
    co_return kept;
}

}  // namespace vrk::models
