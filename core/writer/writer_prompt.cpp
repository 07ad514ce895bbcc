/*
 * Chooses the texts and model settings for five writing tasks and assembles each into a request of
 * one system and one user message. writer_prompt fills the task's templates in order through fill,
 * puts the identity block in front for the tasks that read a thread, and takes the token limit and
 * temperature from a table indexed by the task. The templates rely on the marks and letter numbers
 * that thread_text.cpp writes, and the plan's answer format on what plan_items.cpp reads.
 * Separately, addressed_name finds the person a text opens by naming, unless that is the user.
 */
#include "core/writer/writer_prompt.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/mail/analysis/letter_heuristics.hpp"
#include "core/mail/parse/white_space_words.hpp"
#include "core/proposals/letter_patterns.hpp"
#include "core/text/unicode.hpp"

namespace vrk::writer {
namespace {

// kTaskSettings is read by the numeric value of WriterTask, so its rows must keep the order of
// that enumeration. The label repeats for three of the rows and therefore cannot serve to find
// one.
struct TaskSettings {
    std::string_view label;
    std::uint32_t max_tokens;
    float temperature;
};

// A summary or a plan must stay with the letters' facts; a letter may vary in
// wording. A signature is a few lines; a rewritten table may be long.
constexpr std::array<TaskSettings, 5> kTaskSettings = {{
    {"summary", 900, 0.1f},
    {"writer", 1200, 0.4f},
    {"writer", 1500, 0.4f},
    {"writer", 300, 0.4f},
    {"plan", 1200, 0.1f},
}};

// Takes one argument, the user's label. The quoted marks «(это вы)», «адресовано вам», «вы в
// копии» and «не вам лично» are written by letter_block, and the source numbers such as [2] are
// the numbers in its headers. Rewording a mark in one place only would leave the model looking for
// something the thread does not contain.
constexpr std::string_view kSummaryTemplate = R"PROMPT(Ты помогаешь пользователю {} ответить на письмо. Его письма в переписке помечены «(это вы)». Составь сводку в markdown из разделов:
**Что от вас хотят** — ТОЛЬКО просьбы и вопросы ДРУГИХ людей К пользователю, на которые он ещё не ответил;
**Чего вы ждёте** — просьбы и вопросы САМОГО пользователя к другим (из писем «(это вы)»), ответа на которые ещё нет;
**Что обещано** — кто что пообещал или сделал («вы» — это пользователь);
**Сроки**; **Суммы, реквизиты, документы**.
Важно: просьба в письме «(это вы)» — это НЕ «что от вас хотят», а «чего вы ждёте» — даже если это последнее письмо и пользователь сейчас пишет ответ или продолжение к нему: авторство письма определяется только пометкой «(это вы)». Просьбы между другими людьми (например, руководитель просит сотрудников) — не про пользователя, их в «Что от вас хотят» не ставь. Перед тем как поставить пункт, проверь по заголовку письма: КТО написал и КОМУ адресовано («адресовано вам», «вы в копии», «не вам лично»). В «Что от вас хотят» — только из чужих писем с пометкой «адресовано вам», и только то, что должен сделать сам пользователь; если работу делают другие (юристы, подрядчик), а пользователь начал переписку или поручил её — это «Чего вы ждёте» (его роль — получить результат и проконтролировать), а не «Что от вас хотят». Не пиши пункт в одном разделе, чтобы потом оговаривать, что на самом деле он в другом. Уже выполненное по более поздним письмам — только в «Что обещано» как сделанное. Пустые разделы пропускай. Только факты из переписки, без оценок и выдумок. Каждый пункт — одна строка через «- ». В конце каждого пункта укажи номер письма-источника в квадратных скобках, как в заголовке письма: [2]; если пункт собран из нескольких писем — [1][3]. Пункт без источника не пиши. Тексты вложений идут после писем с заголовком «Вложение к письму [n]» — учитывай их (условия договора, суммы, сроки) и ссылайся на номер письма, к которому приложен файл.)PROMPT";

// Takes three arguments in this order: the user's label, the recipients and the closing rule. The
// phrase «ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО» repeats the mark that letter_block puts on another person's
// letter when it is the one being answered.
constexpr std::string_view kDraftTemplate = R"PROMPT(Ты пишешь письмо ОТ ИМЕНИ пользователя {}. Автор письма — он, и только он. В переписке его письма помечены «(это вы)»; все остальные участники — другие люди: не пиши от их имени, не подписывайся их именами, не бери их должности и телефоны. Письмо адресовано: {}. Обращайся к адресату, а не к себе. Верни только текст письма: приветствие и суть — без темы, цитаты и пояснений. {} ПОЗИЦИЯ И РЕШЕНИЕ пользователя берутся ТОЛЬКО из его инструкции и выбранного решения. Если в переписке другие участники отказались, возразили, засомневались или согласились — это их позиция, не твоя: не повторяй и не продолжай её. Если инструкция расходится с тоном переписки или с прежними письмами — следуй инструкции. Отвечай на письмо, помеченное «ВЫ ОТВЕЧАЕТЕ НА ЭТО ПИСЬМО». Используй только факты из переписки и инструкции. Если данных не хватает (сумма, дата, реквизиты) — не придумывай, поставь [уточнить]. Оформление: короткие абзацы, при необходимости список через «- », **жирный** только для ключевого. Пиши на языке переписки.)PROMPT";

// Takes four arguments: the thread, the current draft, the stance sentence and the instruction. No
// line break separates the third from «Инструкция», because each stance sentence brings its own;
// without a stance the line simply starts with the instruction. The decision stands after the
// thread, so it is read last.
constexpr std::string_view kDraftRequestTemplate = R"PROMPT(Переписка:

{}
{}
=== ГЛАВНОЕ ===
{}Инструкция пользователя: {}
Напиши письмо строго в соответствии с этим решением и инструкцией, даже если переписка звучит иначе.)PROMPT";

// Has no placeholders and is used without fill. The instruction and the fragment travel in the
// user message.
constexpr std::string_view kRewriteSystem = R"PROMPT(Ты редактор. Перепиши фрагмент письма по инструкции. Верни только новый текст фрагмента — без кавычек, пояснений и вариантов. Факты, суммы и даты не меняй. Фрагмент — в Markdown: сохраняй его разметку (списки «- », таблицы «| … |», **жирный**, заголовки «## »). Если фрагмент — таблица, верни таблицу целиком в Markdown с правкой (новые строки — внутри неё, после последней строки).)PROMPT";

// Also a fixed text; everything about the person comes from the user message, which is why the
// prompt forbids adding other data.
constexpr std::string_view kSignatureSystem = R"PROMPT(Ты составляешь подпись для деловой электронной почты. Верни только подпись: 2–6 коротких строк, без разделителя «--», без пояснений и без выдуманных данных — используй только то, что дал пользователь. Порядок: имя, должность и компания, контакты. Юридические дисклеймеры не добавляй, если о них не просили. Можно **жирный** для имени.)PROMPT";

// Takes the user's label and today's date. The kinds explained in its last lines are the ones
// collect_plan_items accepts; an item with a kind outside that list is dropped when the answer is
// read, so a new kind has to be added in both places.
constexpr std::string_view kPlanTemplate = R"PROMPT(Ты помогаешь пользователю {} вести календарь и задачи по переписке. Его письма помечены «(это вы)». Сегодня {} (часовой пояс Москвы).
Правила:
- Учитывай ПОСЛЕДНЕЕ состояние договорённостей: перенесённое — в новом виде, отменённое и выполненное — не нужно.
- Дата пункта — только та, что написана в том же пункте или фразе, что и quote. Не меняй числа и месяцы. Если дата раньше сегодняшней — пункт пропусти (не переноси его в будущее).
- Номера пунктов и разделов («6.1», «4.4»), версии, суммы — не даты.
- Чек-листы (☐/☒, [ ]/[x]): отмеченные — выполнены; у открытого пункта дата рядом — срок, человек рядом — ответственный. Ответственный — сам пользователь: request (или promise_mine); другой человек или организация: promise_theirs, в with — он.
- Относительные даты считай от даты письма, где они сказаны. Размытые: начало месяца — 5-е, середина — 15-е, конец — 25-е, «на следующей неделе» — понедельник, «до конца недели» — пятница; в title пометь «≈».
- Письмо пользователя самому себе (с другого адреса, подписано его именем) — напоминание себе: его обещания — promise_mine.
- Просьба в письме САМОГО пользователя («(это вы)»: «прошу посмотреть и закрыть вопросы») — это он просит других: promise_theirs, who — адресаты письма (по именам). Это НЕ request.
- Обращение к пользователю (по имени, короткому имени, «ты/вы») с просьбой — request: «Тоша, посмотри…», «ждём от тебя БП», «запросите, пожалуйста», «рекомендую перепроверить». who — тот, кто просит. Это НЕ promise_theirs.
- «Мы», «наша команда», организация пользователя (из его подписи) в его собственных письмах — это сам пользователь: promise_mine.
- Обращение по имени в начале письма решает, кого просят: «Никита, добрый день! Прошу…» — просят Никиту, даже если пользователь среди получателей; такую просьбу не предлагай пользователю как request.
- Фраза от первого лица в письме пользователя («запросим у Ивана…», «направим», «подготовлю») — promise_mine, даже если в ней назван другой человек: это пользователь сам сделает. Адресат такого письма ничего не обещал.
- Просьба «от нашей стороны» в письме коллеги пользователя внешним адресатам («просим направить…») — это НЕ request к пользователю: promise_theirs, who — те, кого просят.
- Просьбы между другими людьми, где пользователь только в копии, — не предлагай.
- Месяц без уточнения («в июне») — 1-е число этого месяца; в title пометь «≈».
- ОДНА фраза — ОДИН пункт. Не дублируй одну договорённость двумя видами (встреча + обещание). Если во фразе и встреча, и другой срок («встретимся на этой неделе, чтобы договориться о вехах до 24.11») — дата встречи берётся из слов о встрече («на этой неделе» — ближайший рабочий день после письма), а «до 24.11» — это НЕ дата встречи; такой срок можно дать отдельным пунктом только если он сам по себе договорённость.
- Уведомления трекеров и календарей (комментарии в задачах, «изменил информацию о встрече», шаблонные фразы) — не предлагай.
- Автоматические напоминания календарей и рекламные рассылки — не предлагай. Но уведомления сервисов о ДЕНЬГАХ (заканчивается оплаченный период, недостаточно средств, пополните баланс, счёт к оплате, услуга будет отключена, задолженность) — это deadline для пользователя: title «Оплатить …» с суммой и сервисом, date — момент окончания (например, «через 4 часа» от даты письма).
Виды: meeting — встреча или созвон; deadline — срок, к которому что-то должен сделать САМ пользователь; request — пользователя просят что-то сделать; promise_mine — пользователь пообещал; promise_theirs — пользователю пообещали или ответственный — другой человек.)PROMPT";

// Takes the thread and today's date. The braces of the JSON sample always have text between them,
// so fill does not mistake them for placeholders. The member names are those that decode looks up
// in plan_items.cpp, and "letter" carries the number from the letter's header. The limit of 7
// items is only asked of the model; the reader does not enforce it.
constexpr std::string_view kPlanRequestTemplate = R"PROMPT(Переписка:

{}
=== ЗАДАЧА ===
Сегодня {}. Найди в переписке все договорённости с датами ПОЗЖЕ сегодняшнего дня: встречи, сроки, просьбы, обещания, а также просьбы к пользователю и обещания БЕЗ срока, на которые ещё нет ответа (для них date: null), открытые пункты чек-листов. Отбрось выполненное, отменённое и прошедшее. Если открытые пункты с будущими датами есть — они ДОЛЖНЫ попасть в ответ.
Ответь ТОЛЬКО JSON-массивом (до 7 пунктов), без пояснений:
[{"kind": "meeting|deadline|request|promise_mine|promise_theirs", "title": "коротко, что и с кем", "date": "YYYY-MM-DD" или null, "time": "HH:MM" или null, "with": "имя или организация", "quote": "дословная фраза из письма с датой", "letter": номер письма}]
Если ничего нет — [].
Пример. Пользователь — Пётр Ветлугин, сегодня 2026-09-26. В письме:
☒ Отправить КП Ветлугин 01 сентября 2026
☐ Согласовать бюджет Орехов И. 10 ноября 2026
☐ Подписать договор Ветлугин 15 октября 2026
Ответ: [{"kind": "promise_theirs", "title": "Согласовать бюджет (Орехов И.)", "date": "2026-11-10", "time": null, "with": "Орехов И.", "quote": "Согласовать бюджет Орехов И. 10 ноября 2026", "letter": 1}, {"kind": "request", "title": "Подписать договор", "date": "2026-10-15", "time": null, "with": "", "quote": "Подписать договор Ветлугин 15 октября 2026", "letter": 1}])PROMPT";

// Pairs a short code with the sentence the model gets in its place; rewrite_instruction does the
// exchange.
struct RewriteCode {
    std::string_view code;
    std::string_view instruction;
};

// Codes are compared exactly, so they must match what the caller sends, including letter case. The
// order of the rows has no effect as long as the codes differ.
constexpr std::array<RewriteCode, 10> kRewriteCodes = {{
    {"fix", "Исправь орфографию, пунктуацию и стиль, не меняя смысла."},
    {"list", "Оформи маркированным списком «- » — по пункту на мысль."},
    {"table", "Оформи таблицей Markdown: строка заголовка, строка «| --- |», строки данных; столбцы подбери по смыслу."},
    {"softer", "Сделай мягче и вежливее, без потери сути."},
    {"formal", "Сделай официально-деловым."},
    {"longer", "Раскрой подробнее и конкретнее — только тем, что есть в черновике и переписке, новых фактов не добавляй."},
    {"client", "Перепиши для внешнего адресата (клиента, партнёра): вежливо, ясно, без внутренних деталей и оценок."},
    {"shorter", "Сделай короче, сохранив смысл и все факты."},
    {"english", "Переведи на английский, деловой стиль."},
    {"russian", "Переведи на русский, деловой стиль."},
}};

// Pairs a stance code with the sentence that states the decision in the draft request.
struct StanceSentence {
    std::string_view stance;
    std::string_view sentence;
};

// Each sentence ends with a line break, which kDraftRequestTemplate counts on to keep the
// instruction on a line of its own.
constexpr std::array<StanceSentence, 4> kStanceSentences = {{
    {"agree", "Решение пользователя: СОГЛАСИТЬСЯ / принять предложение.\n"},
    {"postpone", "Решение пользователя: ПРЕДЛОЖИТЬ ПЕРЕНЕСТИ / вернуться позже.\n"},
    {"decline", "Решение пользователя: ВЕЖЛИВО ОТКАЗАТЬ.\n"},
    {"clarify", "Решение пользователя: пока не решать — ЗАДАТЬ УТОЧНЯЮЩИЕ ВОПРОСЫ.\n"},
}};

// Words that open a request without naming anybody («Коллеги, …», «Спасибо, …»).
constexpr std::array<std::string_view, 37> kFillerWords = {
    "коллеги", "друзья", "пожалуйста", "итак", "также", "кстати", "однако", "спасибо", "привет", "здравствуйте", "добрый", "доброе", "уважаемые", "уважаемый", "уважаемая", "господа", "всем", "все", "да", "нет", "ок", "хорошо", "итого", "просим", "прошу", "просьба", "сейчас", "сегодня", "завтра", "вчера", "далее", "потом", "затем", "например", "впрочем", "конечно", "возможно",
};

// The template with each "{}" replaced by the next argument, in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    // Inserted text is never searched for placeholders, since the template moves past each one and
    // only the remainder is scanned. So "a{}b{}" with the arguments "{}" and "x" gives "a{}bx",
    // and a letter that contains "{}" cannot shift the later arguments. Placeholders left over
    // when the arguments run out stay in the text, and surplus arguments are ignored.
    std::string out;
    auto arg = args.begin();
    for (;;) {
        const std::size_t at = tmpl.find("{}");
        if (at == std::string_view::npos || arg == args.end()) break;
        out += tmpl.substr(0, at);
        out += *arg++;
        tmpl.remove_prefix(at + 2);
    }
    out += tmpl;
    return out;
}

// A name of white space alone counts as missing, which leaves the bare primary address instead of
// an address in brackets with nothing before it.
std::string user_label(const UserIdentity& identity) {
    const std::string_view name = text::trim(identity.name);
    if (name.empty()) return identity.primary;
    return std::string(name) + " <" + identity.primary + ">";
}

// An unknown or empty stance gives an empty view, so the draft request then carries no decision
// line and no error is raised.
std::string_view stance_sentence(std::string_view stance) {
    const auto row = std::ranges::find(kStanceSentences, stance, &StanceSentence::stance);
    return row == kStanceSentences.end() ? std::string_view() : row->sentence;
}

// White space alone counts as not given, but a usable text is returned untrimmed. The result is a
// view of one of the two arguments, so both must outlive its use.
std::string_view or_default(std::string_view given, std::string_view fallback) {
    return text::trim(given).empty() ? fallback : given;
}

// U8_NEXT reports a malformed byte sequence as a negative value; the first test makes it a
// non-letter before ICU is asked about it.
bool is_letter(UChar32 c) { return c >= 0 && u_isUAlphabetic(c); }

}  // namespace

// The meaning of input.instruction depends on the task: wishes for a draft, a code or free words
// for a rewrite, the personal data for a signature, and today's date for a plan. The thread is
// used by the summary, draft and plan tasks only.
gateway::ChatRequest writer_prompt(WriterTask task, const WriterPromptInput& input) {
    const std::string label = user_label(input.identity);
    std::string system;
    std::string user;
    switch (task) {
        case WriterTask::Summary:
            system = fill(kSummaryTemplate, {label});
            user = "Переписка:\n\n" + std::string(input.thread);
            break;
        case WriterTask::Draft: {
            // The two endings exclude each other: when the mail client adds a signature, a
            // farewell and name from the model would appear twice.
            const std::string_view closing =
                input.has_signature ? "Подпись НЕ добавляй — её добавит почтовый клиент; закончи последней фразой по делу."
                                    : "Закончи коротким прощанием и именем пользователя.";
            system = fill(kDraftTemplate, {label, or_default(input.recipients, "см. переписку"), closing});
            // The heading is added only with a draft that holds more than white space, so the
            // model is not told to improve an empty text. Without one, this slot of the template
            // stays empty.
            const std::string draft_part =
                text::trim(input.draft).empty()
                    ? std::string()
                    : "Текущий черновик (улучши его по инструкции):\n" + std::string(input.draft) + "\n";
            // The arguments follow the order of the slots, and fill cannot tell if two are
            // swapped. A blank instruction is replaced by a request to answer the last letter, so
            // the line after «Инструкция пользователя:» is never empty.
            user = fill(kDraftRequestTemplate, {input.thread, draft_part, stance_sentence(input.stance),
                                                or_default(input.instruction, "ответь по существу последнего письма")});
            break;
        }
        case WriterTask::Rewrite:
            system = kRewriteSystem;
            // The string made by rewrite_instruction is a temporary that lives until the end of
            // this statement; fill has copied it into its result by then. Here the draft serves
            // only as context for the tone, and the selection is the text to change.
            user = fill("Инструкция: {}\n\nФрагмент:\n{}\n\nКонтекст письма (для тона):\n{}",
                        {rewrite_instruction(input.instruction), input.selection, input.draft});
            break;
        case WriterTask::Signature:
            system = kSignatureSystem;
            user = "Данные и пожелания пользователя:\n" + std::string(input.instruction);
            break;
        case WriterTask::Plan:
            // The same date goes into both messages: the rules use it to discard past items, and
            // the request to ask for later ones. It is inserted as given, without a check of its
            // format.
            system = fill(kPlanTemplate, {label, input.instruction});
            user = fill(kPlanRequestTemplate, {input.thread, input.instruction});
            break;
    }
    // The tasks that read the thread must know whose letters are whose; a
    // fragment or a signature is written without the user's particulars.
    if (task == WriterTask::Summary || task == WriterTask::Draft || task == WriterTask::Plan)
        system = prompt_block(input.identity) + "\n" + system;

    // The index is not checked, so a new task needs its own row in kTaskSettings as well as a case
    // in the switch above.
    const TaskSettings& settings = kTaskSettings[static_cast<std::size_t>(task)];
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::System, std::move(system)}, {gateway::MsgRole::User, std::move(user)}};
    request.task = settings.label;
    request.max_tokens = settings.max_tokens;
    request.temperature = settings.temperature;
    return request;
}

// Text that is no known code passes through unchanged, which lets a user's own words serve as the
// instruction. "shorter" becomes its full Russian sentence, while "Shorter" would reach the model
// as it stands.
std::string rewrite_instruction(std::string_view instruction) {
    const auto row = std::ranges::find(kRewriteCodes, instruction, &RewriteCode::code);
    return std::string(row == kRewriteCodes.end() ? instruction : row->instruction);
}

// Takes the first run of letters and accepts it as a name if it starts with a capital and a comma
// follows; the later checks then rule out common openings, request verbs and the user's own name.
// An empty result therefore means either that no name was found or that the user himself is
// addressed, and a caller cannot tell these apart.
std::optional<std::string> addressed_name(std::string_view text, const UserIdentity& identity) {
    const auto size = static_cast<int32_t>(text.size());
    int32_t at = 0;
    // A negative start means that no letter has been met yet. Positions are byte offsets, while
    // chars counts code points, so a Cyrillic letter adds two to the one and one to the other.
    int32_t start = -1;
    std::size_t chars = 0;
    while (at < size) {
        const int32_t here = at;
        UChar32 c;
        // The macro moves the position past the character it reads, which is why the start of that
        // character is saved beforehand.
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, size, c);
        if (start < 0) {
            // Quotation marks, dashes, digits and spaces before the first letter are skipped, so a
            // name after an opening quote is still found.
            if (!is_letter(c)) continue;
            start = here;
        } else if (!is_letter(c) && c != '-') {
            // The character that ends the word has already been read, so the position goes back to
            // it. In "Никита, добрый день" the name fills bytes 0 to 11 and the comma is read at
            // 12, leaving the position at 13; set back to 12, it keeps the comma out of the word
            // and visible to the check below. A hyphen does not end the word, so "Анна-Мария"
            // stays whole.
            at = here;
            break;
        }
        ++chars;
    }
    // A text without letters ends here, and so does a single letter such as the pronoun in "Я, …".
    if (start < 0 || chars < 2) return std::nullopt;
    const std::string_view word = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    if (!mail::starts_upper_case(word)) return std::nullopt;
    // White space before the comma is allowed. A text that ends right after the word has no comma
    // and gives no name.
    if (!text::trim_start(text.substr(static_cast<std::size_t>(at))).starts_with(',')) return std::nullopt;

    const std::string lowered = text::to_lower(word);
    // The filler words are stored in lower case, so the comparison uses the lowered word;
    // «Коллеги» and «КОЛЛЕГИ» are both turned away.
    if (std::ranges::find(kFillerWords, std::string_view(lowered)) != kFillerWords.end()) return std::nullopt;
    // «Пришлите, пожалуйста, …» opens with a verb and a comma, like a name would.
    if (proposals::request_words_regex().test(word)) return std::nullopt;
    // Only the first word of each known name is compared. A name made of white space alone splits
    // into no words, and the emptiness test keeps front() from being called on it.
    for (const auto& name : identity.names)
        if (auto words = mail::split_at_white_space(name); !words.empty() && text::to_lower(words.front()) == lowered)
            return std::nullopt;
    // The user may be addressed by a form that differs from the stored first word, so the
    // identity's own matching and its list of word forms are consulted as well.
    if (is_mentioned_in(identity, word)) return std::nullopt;
    for (const auto& form : name_words(identity))
        if (text::to_lower(form) == lowered) return std::nullopt;
    // The name keeps the spelling and case of the text. It is a copy, so it stays valid after the
    // text is gone.
    return std::string(word);
}

}  // namespace vrk::writer
