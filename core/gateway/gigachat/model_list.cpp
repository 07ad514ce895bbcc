// GigaChatGateway::list_models: the device host's list must answer; the
// second host's may fail without harm and only adds names not yet listed.
#include <algorithm>

#include "core/net/status_reason.hpp"
#include "core/gateway/gigachat/gigachat_gateway.hpp"
#include "core/gateway/gateway_http.hpp"

namespace vrk::gateway {
namespace {

// Takes the string "id" of each object in the "data" array, in the array's order. Entries of
// another shape are passed over, so a malformed list yields fewer names or none instead of an
// error.
void collect_ids(const json::Value& list, std::vector<std::string>& names, bool skip_known) {
    if (!list.is_object()) return;
    const auto data = list.find("data");
    if (data == list.end() || !data->is_array()) return;
    for (const auto& item : *data) {
        if (!item.is_object()) continue;
        const auto id = item.find("id");
        if (id == item.end() || !id->is_string()) continue;
        const auto& name = id->get_ref<const std::string&>();
        // The search also covers names added earlier in this call, so a repeat within the second
        // list is dropped too; without `skip_known` repeats stay.
        if (skip_known && std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
    }
}

}  // namespace

boost::asio::awaitable<Result<std::vector<std::string>>> GigaChatGateway::list_models() {
    auto token = co_await access_token();
    if (!token) co_return std::move(token).error();
    const std::vector<std::pair<std::string, std::string>> headers{{"Authorization", "Bearer " + *token}};

    net::HttpRequest first{"GET", std::string(gigachat::kDeviceOrigin) + "/api/v1/models", headers, {}};
    auto response = co_await client_->send(std::move(first));
    if (!response) co_return std::move(response).error();
    const int status = response->status();
    if (status < 200 || status > 299)
        co_return CoreError::model("список моделей GigaChat: " + net::status_line(status));
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next check catches.
    const json::Value list = json::Value::parse(*read, nullptr, false);
    if (list.is_discarded())
        co_return body_decoding_error("список моделей не JSON");
    std::vector<std::string> names;
    collect_ids(list, names, false);

    net::HttpRequest second{"GET", std::string(gigachat::kSecondOrigin) + "/v1/models", headers, {}};
    // A discarded parse is not an object, so `collect_ids` returns at once and `names` stays as
    // the device host gave it.
    if (auto extra = co_await client_->send(std::move(second)); extra && extra->status() >= 200 && extra->status() <= 299)
        if (auto body = co_await extra->read_all(); body)
            collect_ids(json::Value::parse(*body, nullptr, false), names, true);

    // `none_of` is true for an empty list, so the result holds at least this one name.
    if (std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("GigaChat-3"); }))
        names.push_back("GigaChat-3-Ultra");
    co_return names;
}

}  // namespace vrk::gateway
