// Media of the homeserver client: upload to the media repository and the
// download of a content URI, by the authenticated route and, for servers that
// predate it, by the old one.
#include "chat/matrix/client.hpp"

#include "core/text/percent_encoding.hpp"

namespace vrk::chat::matrix {
namespace {

namespace asio = boost::asio;

// An upload is bytes on the wire for as long as it takes; the ordinary
// request limit is for small answers.
constexpr std::chrono::minutes kMediaLimit{10};

// The server does not know the authenticated route at all, as opposed to not
// knowing the file.
bool route_unknown(const MatrixError& error) {
    if (error.kind != MatrixError::Kind::Server) return false;
    if (error.is("M_UNRECOGNIZED")) return true;
    return (error.status == 404 || error.status == 405) && error.errcode.empty();
}

}  // namespace

asio::awaitable<MxResult<std::string>> MatrixClient::upload(std::string bytes, std::string content_type,
                                                            std::string file_name) {
    std::string path = "/_matrix/media/v3/upload";
    if (!file_name.empty()) path += "?filename=" + text::percent_encode(file_name);
    if (content_type.empty()) content_type = "application/octet-stream";
    auto answer = co_await connection_.call_raw("POST", std::move(path), std::move(bytes), std::move(content_type),
                                                connection_.options().max_json_bytes, kMediaLimit);
    if (!answer) co_return std::move(answer).error();
    auto parsed = json::parse_strict(answer->body);
    if (!parsed || !parsed->is_object()) co_return MatrixError::bad_answer("сервер чатов прислал не JSON-объект");
    auto uri = parsed->find("content_uri");
    if (uri == parsed->end() || !uri->is_string() || !ContentUri::parse(uri->get<std::string>()))
        co_return MatrixError::bad_answer("сервер чатов не назвал загруженный файл");
    co_return uri->get<std::string>();
}

asio::awaitable<MxResult<Download>> MatrixClient::download(MediaSource source, std::size_t cap) {
    if (source.encrypted()) co_return MatrixError::invalid("файл зашифрован, а расшифровка файлов не поддерживается");
    auto uri = ContentUri::parse(source.url);
    if (!uri) co_return MatrixError::invalid("не адрес файла на сервере чатов: " + source.url);
    const std::string tail = "/" + text::percent_encode(uri->server) + "/" + text::percent_encode(uri->media_id);
    auto answer = co_await connection_.call_raw("GET", "/_matrix/client/v1/media/download" + tail, {}, {}, cap,
                                                kMediaLimit);
    if (!answer && route_unknown(answer.error()))
        answer = co_await connection_.call_raw("GET", "/_matrix/media/v3/download" + tail, {}, {}, cap, kMediaLimit);
    if (!answer) co_return std::move(answer).error();
    co_return Download{std::move(answer->body), std::move(answer->content_type)};
}

}  // namespace vrk::chat::matrix
