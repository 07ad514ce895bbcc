/*
 * Moves the arguments of each people command into a lambda that owns them, and lets run_blocking
 * call one persons operation with them. The results and errors of that operation pass through
 * unchanged. The jobs share nothing but the store handle, which each lambda holds by its own
 * reference.
 */
#include "app/store_jobs/person_jobs.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/persons/address_binding.hpp"
#include "core/persons/address_by_name.hpp"

namespace vrk::store_jobs {

namespace asio = boost::asio;

asio::awaitable<Result<persons::Person>> person_add_job(shell::Runtime& runtime, StoreHandle store, std::string email,
                                                        std::optional<std::vector<std::string>> accounts,
                                                        std::int64_t now) {
    // The optional is unwrapped while the lambda is built, so the body sees one plain list. An
    // absent choice and an empty one become the same value here and cannot be told apart later.
    return shell::run_blocking(runtime, [store, email = std::move(email),
                                         accounts = std::move(accounts).value_or(std::vector<std::string>{}), now] {
        return persons::add_to_dossier(*store, email, accounts, now);
    });
}

asio::awaitable<Result<std::string>> email_for_name_job(shell::Runtime& runtime, StoreHandle store, std::string name) {
    return shell::run_blocking(runtime,
                               [store, name = std::move(name)] { return persons::resolve_person_email(*store, name); });
}

asio::awaitable<Result<persons::DossierCounts>> dossier_counts_job(shell::Runtime& runtime, StoreHandle store,
                                                                  std::optional<std::vector<std::string>> accounts) {
    return shell::run_blocking(runtime, [store, accounts = std::move(accounts).value_or(std::vector<std::string>{})] {
        return persons::dossier_overview(*store, accounts);
    });
}

asio::awaitable<Result<bool>> person_unite_job(shell::Runtime& runtime, StoreHandle store,
                                               std::vector<std::string> emails, std::int64_t now) {
    // `now` is captured as a number taken by the caller, so time spent waiting for a blocking
    // thread does not shift the recorded second.
    return shell::run_blocking(runtime, [store, emails = std::move(emails), now] {
        return persons::unite_emails(*store, emails, now);
    });
}

}  // namespace vrk::store_jobs
