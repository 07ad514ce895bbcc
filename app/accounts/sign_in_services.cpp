/*
 * Supplies the defaults behind the sign-in services: each accessor asks its own member first and
 * turns to the process's vault, the system clock or a real IMAP login when that member is unset.
 */
#include "app/accounts/sign_in_services.hpp"

#include <utility>

#include "core/mail/imap/connect.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::accounts {

secrets::Vault& SignInServices::sign_in_vault() const { return vault ? *vault : secrets::app_vault(); }

std::int64_t SignInServices::now() const { return utc_now ? utc_now() : time::unix_seconds_now(); }

boost::asio::awaitable<Status> SignInServices::check_login(mail::MailProvider provider, std::string address,
                                                           mail::ImapAuth auth) const {
    // A substituted check replaces the login whole, so pace plays no part in it.
    if (verify_login) co_return co_await verify_login(provider, std::move(address), std::move(auth));
    co_return co_await mail::verify_mailbox_login(std::move(address), std::move(auth), provider, pace);
}

const SignInServices& sign_in_services(const shell::AppHandle& app) {
    if (const auto* registered = app.managed().find<SignInServices>()) return *registered;
    // Built on first use and alive until the program ends, which keeps the returned reference
    // valid.
    static const SignInServices real;
    return real;
}

}  // namespace vrk::accounts
