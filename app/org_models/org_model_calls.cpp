/*
 * Carries chat requests to the organisation server and turns its replies into gateway results. A
 * request is encoded once, posted, possibly posted again, and then its reply is checked member by
 * member before a result is built. Chat errors and error replies pass through one rewriting
 * function, which makes connection failures readable and leaves other text alone.
 */
#include "app/org_models/org_model_calls.hpp"

#include <cmath>

#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::org_models {

namespace asio = boost::asio;

std::string OrgModelGateway::label() const { return "Модель организации · " + space_; }

json::Value OrgModelGateway::request_body(const gateway::ChatRequest& request) {
    json::Value messages = json::Value::array();
    for (const auto& msg : request.messages)
        messages.push_back({{"role", gateway::role_text(msg.role)}, {"content", msg.content}});
    json::Value inner = json::Value::object();
    inner["messages"] = std::move(messages);
    // An unset limit is sent as an explicit null, and so is a temperature that is unset or not
    // finite, since JSON has no NaN or infinity. An empty task, in contrast, is left out
    // altogether.
    inner["maxTokens"] = request.max_tokens ? json::Value(*request.max_tokens) : json::Value(nullptr);
    // The float is widened as it is, so 0.3 goes out as 0.30000001192092896.
    inner["temperature"] = request.temperature && std::isfinite(*request.temperature)
                               ? json::Value(static_cast<double>(*request.temperature))
                               : json::Value(nullptr);
    inner["fast"] = request.fast;
    if (!request.task.empty()) inner["task"] = request.task;
    return json::Value{{"request", std::move(inner)}};
}

asio::awaitable<Result<gateway::AskResult>> OrgModelGateway::complete(gateway::ChatRequest request) {
    const auto started = link_.endpoint.client().options().clock->now();
    // Kept aside to be handed back in the result as what was sent.
    std::vector<gateway::Msg> sent = request.messages;
    const json::Value body = request_body(request);

    // The retry depends on the wording of the error: it must be a chat error containing
    // "недоступен". The second outcome stands whatever it is, so there are at most two posts.
    auto answer = co_await org_service_post(link_, "llm", body);
    if (!answer && answer.error().kind() == CoreError::Kind::Chat &&
        answer.error().detail().find("недоступен") != std::string::npos) {
        log::module_logger("model")->info("модель организации: {} — повторяю", answer.error().detail());
        answer = co_await org_service_post(link_, "llm", body);
    }
    if (!answer) {
        // Chat errors become model errors here; other kinds go back unchanged.
        if (answer.error().kind() == CoreError::Kind::Chat)
            co_return CoreError::model(org_model_error_text(answer.error().detail()));
        co_return std::move(answer).error();
    }
    const json::Value& reply = *answer;
    if (!reply.is_object() || reply.empty()) co_return CoreError::model("пустой ответ");
    // Returns a pointer into `reply`, valid as long as `answer` is, or null when the member is
    // missing or is not a string.
    auto text_of = [&](const char* key) -> const std::string* {
        auto found = reply.find(key);
        return found != reply.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    };
    // A reply holding both "error" and "text" is not treated as a failure here; its text is judged
    // below.
    if (reply.contains("error") && !reply.contains("text")) {
        const std::string* message = text_of("message");
        co_return CoreError::model(org_model_error_text(message ? *message : "модель не ответила"));
    }
    const std::string* text = text_of("text");
    if (!text || text::trim(*text).empty()) co_return CoreError::model("пустой ответ");
    const std::string* model = text_of("model");

    gateway::AskResult result;
    result.text = *text;
    result.model = model ? *model : "модель организации";
    result.sent = std::move(sent);
    // Counted from before the first post, so a retry adds its time to the latency.
    result.latency_ms = gateway::latency_ms(link_.endpoint.client().options().clock->now() - started);
    result.masked = false;
    co_return result;
}

std::string org_model_error_text(std::string_view text) {
    static constexpr std::string_view kMarker = "error sending request for url (";
    const auto at = text.find(kMarker);
    if (at == std::string_view::npos) return std::string(text);
    // For "scheme://host/path" the host lies between the second and third of
    // the "/" or ")" that follow the marker.
    const std::string_view rest = text.substr(at + kMarker.size());
    std::string host = "провайдер";
    const auto first = rest.find_first_of("/)");
    // With fewer than two separators there is no host to cut out, and the general word "провайдер"
    // stays.
    if (first != std::string_view::npos) {
        const auto second = rest.find_first_of("/)", first + 1);
        if (second != std::string_view::npos) {
            const auto end = rest.find_first_of("/)", second + 1);
            host = std::string(rest.substr(second + 1, end == std::string_view::npos ? end : end - second - 1));
        }
    }
    // Lowercased for matching alone; the message below quotes the text in its original case.
    const std::string lower = text::to_lower(text);
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    std::string cause = "соединение не установилось";
    // The first match wins, so a text with both "timed out" and "dns" is reported as no answer.
    if (has("reset by peer") || has("connection reset")) cause = "соединение сброшено";
    else if (has("timed out") || has("timeout")) cause = "нет ответа";
    else if (has("refused")) cause = "соединение отклонено";
    else if (has("dns") || has("resolve")) cause = "адрес не найден";
    return "сервер организации не смог связаться с моделью (" + host + "): " + cause +
           ". Повторите вопрос через минуту; если ошибка держится — сообщите администратору: проверить прокси "
           "моделей и «Запросы приложений» в консоли. Подробно: " +
           std::string(text);
}

}  // namespace vrk::org_models
