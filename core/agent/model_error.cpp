/*
 * Turns a raw provider error into a Russian sentence that tells the user what to do.
 * describe_model_error strips its own kind of prefix, looks for a status code and a provider name,
 * and lets through unchanged in substance a text that shows no sign of a provider error. Otherwise
 * it picks one kind from the code and marker words, and that kind chooses the sentence.
 * json_error_message digs the provider's own words out of a JSON body and serves the case where no
 * kind fits.
 */
#include "core/agent/model_error.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "core/text/unicode.hpp"

namespace vrk {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> markers) {
    for (auto m : markers)
        if (text.find(m) != std::string_view::npos) return true;
    return false;
}

// The first three-digit run among the first three runs of digits, when it is 400–599.
std::optional<int> status_code(std::string_view lower) {
    // Counting runs keeps numbers far into the text from passing for a status. A run that is not
    // three digits long or lies outside the range uses up a turn but does not end the search:
    // "took 120 ms, status 503" gives 503.
    int runs = 0;
    size_t i = 0;
    while (i < lower.size() && runs < 3) {
        if (lower[i] < '0' || lower[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < lower.size() && lower[i] >= '0' && lower[i] <= '9') ++i;
        ++runs;
        if (i - start == 3) {
            int code = std::stoi(std::string(lower.substr(start, 3)));
            if (code >= 400 && code <= 599) return code;
        }
    }
    return std::nullopt;
}

std::string provider_suffix(std::string_view t) {
    // "YandexGPT" has to stand before "Yandex", since the first name that the text starts with
    // wins. The match is case-sensitive, so it needs the original text and not the lower-cased
    // one.
    static constexpr std::array<std::string_view, 8> kProviders = {
        "Anthropic", "GigaChat", "OpenRouter", "YandexGPT", "Yandex", "Cloud.ru", "OpenAI", "DeepSeek"};
    for (auto name : kProviders)
        if (t.starts_with(name)) return " (" + std::string(name) + ")";
    return {};
}

// The code is shown when there is one, as " (код 429)"; the kind stands in for it otherwise, as "
// (лимит)".
std::string with_code_suffix(std::optional<int> code, std::string_view kind) {
    if (code) return " (код " + std::to_string(*code) + ")";
    return " (" + std::string(kind) + ")";
}

}  // namespace

std::optional<std::string> json_error_message(std::string_view text) {
    auto brace = text.find('{');
    if (brace == std::string_view::npos) return std::nullopt;
    // Text before the first brace is skipped, but anything except white space after the object
    // makes the parse fail. With exceptions turned off, a failure comes back as a discarded value.
    auto doc = nlohmann::json::parse(text.substr(brace), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const nlohmann::json* found = nullptr;
    if (auto err = doc.find("error"); err != doc.end() && err->is_object()) {
        if (auto m = err->find("message"); m != err->end()) found = &*m;
    }
    // "error.message" comes before "message", and that before "error_msg". The first one present
    // decides: if it is no string, the later keys are not tried.
    if (!found)
        if (auto m = doc.find("message"); m != doc.end()) found = &*m;
    if (!found)
        if (auto m = doc.find("error_msg"); m != doc.end()) found = &*m;
    if (!found || !found->is_string()) return std::nullopt;
    return std::string(text::prefix_chars(found->get_ref<const std::string&>(), 200));
}

std::string describe_model_error(std::string_view raw) {
    std::string_view t = text::trim(raw);
    // 13 is the length of the prefix in bytes: six Cyrillic letters of two bytes each and the
    // colon. The loop takes off prefixes that were added more than once.
    while (t.size() >= 13 && (t.starts_with("модель:") || t.starts_with("Модель:")))
        t = text::trim_start(t.substr(13));
    const std::string lower = text::to_lower(t);
    const auto code = status_code(lower);
    const std::string p = provider_suffix(t);

    // Without a code or one of these words the text is passed on as it is, apart from its first
    // letter or a prefix. A marker known only to the chain below, such as "quota", has an effect
    // only when something here matches too.
    const bool gate = code || contains_any(lower, {"rate limit", "too many requests", "timed out", "timeout",
                                                   "overloaded", "context length", "maximum context",
                                                   "context_length", "unauthorized", "invalid api key",
                                                   "insufficient", "billing", "service unavailable",
                                                   "bad gateway", "internal server error", "content filter",
                                                   "content_filter", "safety"});
    if (!gate) {
        if (lower.starts_with("модел")) return text::upper_first(t);
        return "Модель: " + std::string(t);
    }

    auto is = [&](int c) { return code && *code == c; };
    std::string_view kind;
    // The order of the tests settles mixed signs, and within a test the words count as much as the
    // code. "429 insufficient_quota" is "лимит" and not "оплата", and a 500 that mentions a rate
    // limit is "лимит" as well.
    if (is(429) || contains_any(lower, {"rate limit", "rate_limit", "too many requests", "quota", "overloaded",
                                        "лимит запросов"}))
        kind = "лимит";
    else if (is(402) || contains_any(lower, {"insufficient", "billing", "payment required", "credit balance"}))
        kind = "оплата";
    else if (is(401) || is(403) ||
             contains_any(lower, {"unauthorized", "invalid api key", "invalid x-api-key", "authentication"}))
        kind = "доступ";
    else if (contains_any(lower, {"context length", "maximum context", "context_length", "too many tokens",
                                  "prompt is too long", "input is too long"}))
        kind = "длина";
    else if (contains_any(lower, {"content filter", "content_filter", "safety", "moderation"}))
        kind = "фильтр";
    else if (is(404) || contains_any(lower, {"model_not_found", "model not found", "does not exist"}))
        kind = "не найдена";
    else if ((code && *code >= 500) ||
             contains_any(lower, {"service unavailable", "bad gateway", "internal server error"}))
        kind = "сбой";
    else if (contains_any(lower, {"timed out", "timeout", "таймаут"}))
        kind = "таймаут";
    else
        kind = "ошибка";

    const std::string s = with_code_suffix(code, kind);
    // The sentences are chosen by comparing with the exact words assigned above, so a kind renamed
    // in one place only would fall through to the last return.
    if (kind == "лимит")
        return "Модель" + p +
               " сейчас перегружена: превышен лимит запросов у провайдера. Подождите минуту и повторите или "
               "выберите другую модель в Настройки → Модели" + s;
    if (kind == "оплата")
        return "У модели" + p +
               " закончились средства — нужна оплата у провайдера. Пополните баланс или выберите другую модель" + s;
    if (kind == "доступ")
        return "Ключ модели" + p +
               " не подошёл или доступ закрыт. Проверьте ключ в Настройки → Модели; если модели выдаёт сервер "
               "организации — напишите администратору" + s;
    if (kind == "длина")
        return "Запрос слишком длинный для этой модели. Сократите текст или выберите модель с большим контекстом" + s;
    if (kind == "фильтр")
        return "Модель" + p +
               " отказалась отвечать: сработал фильтр содержания у провайдера. Переформулируйте просьбу" + s;
    if (kind == "не найдена")
        return "Модель" + p +
               " не найдена у провайдера — проверьте название модели и адрес в Настройки → Модели" + s;
    if (kind == "сбой")
        return "Сервис модели" + p + " временно не отвечает — сбой на стороне провайдера. Повторите через минуту" + s;
    if (kind == "таймаут")
        return "Модель" + p +
               " не ответила вовремя. Повторите; если повторяется — попросите короче или выберите другую модель" + s;
    // Reached only with a code from 400 to 499, because each word that opens the gate also has a
    // kind. An OpenAI text with code 400 and the JSON message "bad field" gives "Модель (OpenAI)
    // отклонила запрос: bad field (код 400)"; without a readable message the start of the raw text
    // is shown.
    const std::string detail = json_error_message(t).value_or(std::string(text::prefix_chars(t, 200)));
    return "Модель" + p + " отклонила запрос: " + detail + s;
}

}  // namespace vrk
