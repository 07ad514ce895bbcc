// The texts the user sees for failures: the prefixes of the domain error, the
// chain of an HTTP failure, and the explanation made of a model's failure text.
#include <gtest/gtest.h>

#include "core/agent/model_error.hpp"
#include "core/error/core_error.hpp"

using namespace vrk;

namespace {

// The storage error is built from a code and a message, and just the message reaches the text:
// 2067 does not show. CoreError::other adds no prefix, and the model row is reworded rather than
// prefixed, with the same result that describe_model_error gives for that text below.
TEST(CoreError, TextFormsCarryTheirPrefix) {
    const std::vector<std::pair<CoreError, std::string>> cases = {
        {CoreError::storage({2067, "UNIQUE constraint failed: tasks.id"}),
         "хранилище: UNIQUE constraint failed: tasks.id"},
        {CoreError::imap("нет папки"), "IMAP: нет папки"},
        {CoreError::io("нет файла"), "ввод-вывод: нет файла"},
        {CoreError::auth("ключ отклонён"), "авторизация: ключ отклонён"},
        {CoreError::parse("не MIME"), "разбор письма: не MIME"},
        {CoreError::not_found("письмо 42"), "не найдено: письмо 42"},
        {CoreError::json("EOF while parsing at line 1 column 2"), "json: EOF while parsing at line 1 column 2"},
        {CoreError::calendar("x"), "календарь: x"},
        {CoreError::chat("x"), "чаты: x"},
        {CoreError::contacts("x"), "контакты: x"},
        {CoreError::other("Неверная ревизия синхронизации"), "Неверная ревизия синхронизации"},
        {CoreError::model("модель не отвечает"), "Модель не отвечает"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all the rows that differ.
    for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// The causes are joined with arrows in the order given. A cause seen before is dropped even when
// it is not next to its twin, and an empty one leaves no arrow behind.
TEST(CoreError, NetworkChainSkipsRepeatsAndMarksTimeouts) {
    struct Case {
        // Filled as the list of causes, then the flag that marks a timeout.
        NetworkFailure failure;
        const char* text;
    };
    // With the flag set, «таймаут» is appended unless the chain already says so: "operation timed
    // out" needs no addition, while "deadline" gets one.
    const std::vector<Case> cases = {
        {{{"error sending request", "connection error", "error sending request"}, false},
         "сеть: error sending request → connection error"},
        {{{"error sending request", "", "operation timed out"}, true}, "сеть: error sending request → operation timed out"},
        {{{"error sending request", "deadline"}, true}, "сеть: error sending request → deadline → таймаут"},
        {{{"refused"}, false}, "сеть: refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(CoreError::network(c.failure).text(), c.text);
}

// The rows fix which reading wins. A number counts as a status after "HTTP" or right after the
// provider name, but the 503 following a date does not. The context_length_exceeded row carries
// 400 and still gets the length advice, not the general refusal. Repeated «Модель: » prefixes are
// taken off before the timeout is recognised, and a blank text leaves the bare prefix.
TEST(ModelError, ExplainsTheFailure) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GigaChat: HTTP 429 Too Many Requests",
         "Модель (GigaChat) сейчас перегружена: превышен лимит запросов у провайдера. Подождите минуту и повторите "
         "или выберите другую модель в Настройки → Модели (код 429)"},
        {R"(OpenAI: 400 Bad Request {"error":{"message":"Invalid model name","type":"x"}})",
         "Модель (OpenAI) отклонила запрос: Invalid model name (код 400)"},
        {"quota exceeded", "Модель: quota exceeded"},
        {"rate limit reached",
         "Модель сейчас перегружена: превышен лимит запросов у провайдера. Подождите минуту и повторите или выберите "
         "другую модель в Настройки → Модели (лимит)"},
        {"2025-01-31 503", "Модель: 2025-01-31 503"},
        {"HTTP 401", "Ключ модели не подошёл или доступ закрыт. Проверьте ключ в Настройки → Модели; если модели "
                     "выдаёт сервер организации — напишите администратору (код 401)"},
        {"HTTP 403", "Ключ модели не подошёл или доступ закрыт. Проверьте ключ в Настройки → Модели; если модели "
                     "выдаёт сервер организации — напишите администратору (код 403)"},
        {"HTTP 404", "Модель не найдена у провайдера — проверьте название модели и адрес в Настройки → Модели (код 404)"},
        {"HTTP 418 teapot", "Модель отклонила запрос: HTTP 418 teapot (код 418)"},
        {"HTTP 599", "Сервис модели временно не отвечает — сбой на стороне провайдера. Повторите через минуту (код 599)"},
        {"Модель: Модель: read timeout",
         "Модель не ответила вовремя. Повторите; если повторяется — попросите короче или выберите другую модель "
         "(таймаут)"},
        {"модель не отвечает", "Модель не отвечает"},
        {"сервер не отвечает", "Модель: сервер не отвечает"},
        {"context_length_exceeded (код 400)",
         "Запрос слишком длинный для этой модели. Сократите текст или выберите модель с большим контекстом (код 400)"},
        {"   ", "Модель: "},
    };
    // The raw text labels a failure, because several rows expect nearly the same long advice.
    for (const auto& [raw, text] : cases) EXPECT_EQ(describe_model_error(raw), text) << raw;
}

// The text in front of the JSON is skipped, as in the failure texts above, where a status line
// precedes the body.
TEST(ModelError, JsonErrorMessageLookups) {
    EXPECT_EQ(json_error_message(R"(x {"message":"m"})"), "m");
    EXPECT_EQ(json_error_message(R"(x {"error_msg":"e"})"), "e");
    // An "error" object whose message is not a string ends the lookup; the usable top-level
    // "message" is not taken instead.
    EXPECT_EQ(json_error_message(R"(x {"error":{"message":5},"message":"m"})"), std::nullopt);
    // The JSON has to run to the end of the text, so trailing words make the whole lookup fail.
    EXPECT_EQ(json_error_message(R"(x {"message":"m"} tail)"), std::nullopt);
    EXPECT_EQ(json_error_message("no brace"), std::nullopt);
}

}  // namespace
