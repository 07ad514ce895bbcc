/*
 * Composes a letter that carries nothing but a meeting's files and sends it from one mailbox. The
 * sending coroutine ends early when there is nothing to do; otherwise it builds the letter, signs
 * in and hands both to the sending step, whose status it returns unchanged.
 */
#include "app/invitations/meeting_materials.hpp"

#include <utility>

#include "app/accounts/account_sync_services.hpp"
#include "app/letters/letter_sending.hpp"
#include "core/text/replace.hpp"

namespace vrk::invitations {

mail::Outgoing meeting_materials_letter(const MeetingMaterials& materials) {
    mail::Outgoing letter;
    letter.to = text::joined(materials.recipients, ", ");
    // The chosen literal is wrapped in a string because two plain literals cannot be joined with
    // +.
    letter.subject = std::string(materials.updated ? "Материалы к встрече обновлены: " : "Материалы к встрече: ") +
                     materials.title + " — " + materials.when;
    letter.body = "Файлы к встрече «" + materials.title + "» (" + materials.when +
                  ", МСК) — во вложении. Приглашение в календарь приходит отдельным письмом.";
    letter.attachments = materials.files;
    return letter;
}

boost::asio::awaitable<Status> send_meeting_materials(const shell::AppHandle& app,
                                                      const mail::AccountSummary& sender,
                                                      MeetingMaterials materials) {
    // Checked before the sign-in, so an empty request costs no contact with the account's
    // services.
    if (materials.recipients.empty() || materials.files.empty()) co_return Status{};
    mail::Outgoing letter = meeting_materials_letter(materials);
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, sender);
    if (!auth) co_return std::move(auth).error();
    co_return co_await letters::send_with_timeout(app, sender, std::move(*auth), std::move(letter));
}

}  // namespace vrk::invitations
