/*
 * Gets one letter's raw source by selecting its folder and fetching by UID inside a single timed
 * step. The FETCH responses go through a sink that holds on to the body, and the result is judged
 * only after the command has ended. A zero UID, a changed UIDVALIDITY and an answer without a body
 * all give the same not-found error; other failures keep their own.
 */
#include "core/mail/imap/letter_source.hpp"

#include <optional>

#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/imap/folder_commands.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kFetchSeconds = 240;

asio::awaitable<Result<std::string>> select_and_fetch(ImapSession& session, std::string folder,
                                                      std::uint32_t uid_validity,
                                                      std::uint32_t uid) {
    auto status = co_await select_folder(session, std::move(folder));
    if (!status) co_return std::move(status).error();
    // Zero on either side means the value is unknown, so the check is skipped: asked 7 and
    // reported 9 ends here, asked 7 and reported 0 goes on to the FETCH.
    if (uid_validity != 0 && status->uid_validity != 0 && status->uid_validity != uid_validity)
        co_return letter_not_on_server(uid);

    // Only the asked letter's body is kept; flag news of others passes by.
    std::optional<std::string> source;
    // A body that comes without a UID is accepted; only a different UID rules it out.
    auto sink = [&source, uid](imap::Response&& response) {
        if (source) return;
        auto fetched = imap::fetched_letter(std::move(response));
        if (!fetched || !fetched->body || (fetched->uid && *fetched->uid != uid)) return;
        source = std::move(fetched->body);
    };
    auto reply = co_await session.client().run(
        imap::Command("UID FETCH").atom(std::to_string(uid)).atom("(UID BODY.PEEK[])"), {}, sink);
    // Checked before the source, so a body received ahead of a failed completion is dropped.
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    if (!source) co_return letter_not_on_server(uid);
    co_return std::move(*source);
}

}  // namespace

CoreError letter_not_on_server(std::uint32_t uid) {
    return CoreError::not_found("письмо uid " + std::to_string(uid) + " на сервере");
}

asio::awaitable<Result<std::string>> fetch_letter_source(ImapSession& session, std::string folder,
                                                         std::uint32_t uid_validity,
                                                         std::uint32_t uid, ImapPace pace) {
    if (uid == 0)
        co_return letter_not_on_server(uid);  // UID 0 names no letter; the server would refuse it
    co_return co_await timed_step("загрузка письма", kFetchSeconds,
                                  select_and_fetch(session, std::move(folder), uid_validity, uid),
                                  pace.step);
}

}  // namespace vrk::mail
