/*
 * Both functions pass a failure other than M_FORBIDDEN through with its own text and otherwise put
 * a Russian explanation in its place. The guest refusal has one fixed text, while the invitation
 * refusal picks among three by searching the server's words.
 */
#include "chat/auth/refusal_texts.hpp"

#include <string>

#include "core/text/unicode.hpp"

namespace vrk::chat {
namespace {

// A failure without an error code counts as not forbidden.
bool forbidden(std::optional<std::string_view> errcode) { return errcode && *errcode == "M_FORBIDDEN"; }

}  // namespace

CoreError guest_refusal_text(std::optional<std::string_view> errcode, std::string_view text) {
    if (!forbidden(errcode)) return CoreError::chat(std::string(text));
    return CoreError::chat(
        "вы подключены гостем — вас пригласили в чат или на встречу. Создавать свои чаты, звонки и встречи могут "
        "сотрудники организаций и участники «Персонального» — попросите приглашение у администратора сервера");
}

CoreError invite_error_text(std::optional<std::string_view> errcode, std::string_view text) {
    if (!forbidden(errcode)) return CoreError::chat(std::string(text));
    // The server's words are the only hint of why; Synapse and its kin phrase
    // these three refusals in English.
    const std::string said = text::to_lower(text);
    // Tested first, so a text holding both "already" and "permission" is reported as already in
    // the chat.
    if (said.find("already") != std::string::npos)
        return CoreError::chat("он(а) уже в этом чате или уже приглашён(а)");
    // Plain substring search: "power" also catches "power level".
    for (std::string_view word : {"permission", "power", "not allowed to invite"})
        if (said.find(word) != std::string::npos)
            return CoreError::chat(
                "звать в этот чат может только его администратор (создатель чата или организатор встречи)");
    return CoreError::chat("сервер не разрешил: внешних можно звать только в отдельный внешний чат");
}

}  // namespace vrk::chat
