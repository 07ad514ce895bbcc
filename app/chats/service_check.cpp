/*
 * Checks how an address begins, asks the service there for its information once and reports the
 * answer with the time it took. Clock and endpoint maker come from the caller, so no chat state is
 * read or changed.
 */
#include "app/chats/service_check.hpp"

#include "chat/auth/service_calls.hpp"
#include "core/json/writer.hpp"

namespace vrk::chats {

void write_json(json::Writer& w, const ServiceCheck& c) {
    w.begin_object()
        .field("serverName", c.server_name)
        .field("homeserver", c.homeserver)
        .field("dev", c.dev)
        .field("ms", c.ms)
        .end_object();
}

std::optional<CoreError> service_address_fault(std::string_view address) {
    const std::string base = chat::service_base_of(address);
    const bool https = base.size() >= 8 && base.starts_with("https://");
    const bool http = base.size() >= 7 && base.starts_with("http://");
    // The beginning is all that is judged here; whether a service answers shows in the request.
    if (https || http) return std::nullopt;
    return CoreError::chat("адрес начинается с https://");
}

boost::asio::awaitable<Result<ServiceCheck>> check_service(
    std::string address, std::function<chat::ServiceEndpoint(std::string_view)> endpoint_of,
    std::function<std::chrono::steady_clock::time_point()> now) {
    if (auto fault = service_address_fault(address)) co_return std::move(*fault);
    const auto started = now();
    auto info = co_await chat::fetch_service_info(endpoint_of(chat::service_base_of(address)), "");
    if (!info) co_return std::move(info).error();
    const auto took = now() - started;
    // Clamped because the field is unsigned, where a negative time would become a huge number.
    // Fractions are cut off: 1.9 ms is reported as 1.
    const auto ms = took.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    co_return ServiceCheck{info->server_name, info->homeserver, info->dev, static_cast<std::uint64_t>(ms)};
}

}  // namespace vrk::chats
