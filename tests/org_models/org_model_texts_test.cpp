// The user's sentence for an organisation model that its server could not
// reach: the provider's host and the cause read out of the server's error.
#include <gtest/gtest.h>

#include "app/org_models/org_model_calls.hpp"

using namespace vrk;

namespace {

// Stands between the cause and the server's own error, which is always repeated in full at the
// end.
const std::string kTail =
    ". Повторите вопрос через минуту; если ошибка держится — сообщите администратору: проверить прокси моделей и "
    "«Запросы приложений» в консоли. Подробно: ";

TEST(OrgModelTexts, TheServersFailureToReachTheModelNamesTheHostAndTheCause) {
    struct Case {
        std::string error;
        std::string host;
        std::string cause;
    };
    const Case cases[] = {
        {"error sending request for url (https://api.example.com/v1/chat/completions): operation timed out",
         "api.example.com", "нет ответа"},
        {"error sending request for url (https://api.example.com): operation timed out", "api.example.com", "нет ответа"},
        {"error sending request for url (https://api.example.com/v1): Connection Refused", "api.example.com",
         "соединение отклонено"},
        {"error sending request for url (https://api.example.com/v1): connection reset by peer; timeout", "api.example.com",
         "соединение сброшено"},
        {"error sending request for url (https://api.example.com/v1): dns error: failed to lookup", "api.example.com",
         "адрес не найден"},
        {"error sending request for url (https://api.example.com/v1): tls handshake eof", "api.example.com",
         "соединение не установилось"},
        {"error sending request for url (api.example.com", "провайдер", "соединение не установилось"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(org_models::org_model_error_text(c.error),
                  "сервер организации не смог связаться с моделью (" + c.host + "): " + c.cause + kTail + c.error)
            << c.error;

    // A text that does not report a failed request to the model passes through unchanged.
    EXPECT_EQ(org_models::org_model_error_text("модель перегружена"), "модель перегружена");
}

}  // namespace
