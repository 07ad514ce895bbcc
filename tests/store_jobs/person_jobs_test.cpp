// The people and participants jobs on a real store: what the participants'
// context holds with and without Telegram text, and how the people commands'
// absent mailbox lists and typed names reach the store.
#include <gtest/gtest.h>

#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "app/store_jobs/person_jobs.hpp"
#include "app/store_jobs/risk_map_job.hpp"
#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {
namespace {

// A fixed time handed to the jobs, so no result depends on the clock; it is far later than the
// seeded times such as 5.
constexpr std::int64_t kNow = 1'800'000'000;
// The participants' context is compared as a whole string, so a change to a single word or line
// break of this heading must be made here too.
constexpr std::string_view kDossierHeading =
    "Участники переписки (из досье пользователя — учитывай при ответах и выводах):\n";

// Joins the mail store fixture to a runtime: tests put cards and rows in directly, run a job
// through handle() and then read the tables back to see what it changed.
class PersonJobs : public ::testing::Test, public MailStore {
protected:
    // Blocks until the job has answered, so its writes can be queried on the next line.
    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return runtime.block_on(std::move(task));
    }
    // Writes the person and the address straight into their tables, bypassing person_add_job, so
    // it adds no mailbox membership. The address is stored exactly as given.
    std::int64_t card(const std::string& name, const std::string& email) {
        auto conn = store().lock();
        EXPECT_TRUE(conn->execute("INSERT INTO persons (name, created_at, updated_at) VALUES (?1, 0, 0)", {name}).ok());
        // Must be read before the next insert, which may replace the connection's last row id; the
        // lock held through the function keeps other users of the store from inserting in between.
        const std::int64_t id = conn->last_insert_rowid();
        EXPECT_TRUE(conn->execute("INSERT INTO person_emails (email, person_id) VALUES (?1, ?2)", {email, id}).ok());
        return id;
    }
    shell::Runtime runtime{shell::RuntimeOptions{2, 2}};
};

TEST_F(PersonJobs, ParticipantsContextAddsTelegramOnlyWhenItHasText) {
    card("Анна", "anna@x.ru");
    // One line for Анна although the job is asked with two spellings of her address: the same
    // person is not listed twice.
    const std::string dossier = std::string(kDossierHeading) + "- Анна\n\n";
    std::vector<std::string> asked;
    // Builds a Telegram step that answers with fixed text and notes the addresses it was given.
    // The text is captured by copy because the step runs after this call has returned, while asked
    // outlives every step.
    auto chats = [&](std::string text) {
        return [&asked, text](store::Store&, const std::vector<std::string>& emails) {
            asked = emails;
            return text;
        };
    };

    struct Case {
        const char* name;
        store_jobs::TelegramContext telegram;
        std::string context;
    } cases[] = {
        {"no Telegram step", {}, dossier},
        {"no Telegram text", chats(""), dossier},
        {"Telegram text", chats("Telegram с «Анна»:\n[01.02 10:00] Анна: привет"),
         dossier + "\nПереписка с участниками в Telegram (для контекста; договорённости из неё — тоже ваши):\n"
                   "Telegram с «Анна»:\n[01.02 10:00] Анна: привет\n\n"},
    };
    // Not const, because each step is moved into its job and can be used only once.
    for (auto& c : cases) {
        auto context = run(store_jobs::participants_context_job(runtime, handle(), {"anna@x.ru", "Anna@X.ru"},
                                                                std::move(c.telegram)));
        ASSERT_TRUE(context.ok()) << c.name << ": " << context.error().text();
        EXPECT_EQ(*context, c.context) << c.name;
    }
    // Holds what the last case's step received: both spellings, neither lowercased nor merged,
    // though the dossier part matched them to one card.
    EXPECT_EQ(asked, (std::vector<std::string>{"anna@x.ru", "Anna@X.ru"})) << "passed on as given";

    // A failing dossier read is the answer, Telegram text or not; the prompt's
    // own step goes on with nothing.
    exec("DROP TABLE person_emails");
    // Staying false shows that the dossier is read first and that its failure ends the job before
    // the Telegram step is called.
    bool telegram_asked = false;
    auto failed = run(store_jobs::participants_context_job(
        runtime, handle(), {"anna@x.ru"}, [&](store::Store&, const std::vector<std::string>&) {
            telegram_asked = true;
            return std::string("текст");
        }));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().text().starts_with("хранилище: ")) << failed.error().text();
    EXPECT_FALSE(telegram_asked);
    EXPECT_EQ(run(store_jobs::participants_context_for_prompt(runtime, handle(), {})), "");
}

TEST_F(PersonJobs, AbsentMailboxListsMeanEveryMailbox) {
    mailbox("a1", "inbox");
    mailbox("a2", "inbox");
    // An absent list here and an empty one in the next call must both place the new person in a1
    // and a2.
    auto added = run(store_jobs::person_add_job(runtime, handle(), "Client@X.ru", std::nullopt, kNow));
    ASSERT_TRUE(added.ok()) << added.error().text();
    auto again = run(store_jobs::person_add_job(runtime, handle(), "other@x.ru", std::vector<std::string>{}, kNow));
    ASSERT_TRUE(again.ok());
    // Sorted by mailbox, so the comparison does not depend on the order in which the job inserted
    // the memberships.
    const auto accounts_of = [&](std::int64_t id) {
        return *store().lock()->query_rows("SELECT account_id FROM dossier_members WHERE person_id = ?1 ORDER BY 1",
                                           {id}, [](const store::Row& r) { return r.text(0); });
    };
    EXPECT_EQ(accounts_of(added->id), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(accounts_of(again->id), accounts_of(added->id));

    exec("INSERT INTO book (account_id, email) VALUES ('a1', 'client@x.ru'), ('a2', 'friend@x.ru')");
    auto absent = run(store_jobs::dossier_counts_job(runtime, handle(), std::nullopt));
    auto empty = run(store_jobs::dossier_counts_job(runtime, handle(), std::vector<std::string>{}));
    ASSERT_TRUE(absent.ok()) << absent.error().text();
    EXPECT_EQ(*absent, (persons::DossierCounts{2, 1, 0}));
    EXPECT_EQ(*absent, *empty);
}

TEST_F(PersonJobs, TypedNamesAndUnitedAddresses) {
    // An address typed in place of a name is returned without its spaces and brackets, although no
    // card holds it.
    EXPECT_EQ(*run(store_jobs::email_for_name_job(runtime, handle(), "  <boss@corp.ru> ")), "boss@corp.ru");
    // An unknown name is a success with an empty string, so callers must test for emptiness and
    // not for an error.
    EXPECT_EQ(*run(store_jobs::email_for_name_job(runtime, handle(), "Никто Никакой")), "");

    // Neither address has a card, so there is nothing to unite them under: the answer is false
    // and, as the count shows, no address is written.
    EXPECT_FALSE(*run(store_jobs::person_unite_job(runtime, handle(), {"a@x.ru", "b@x.ru"}, kNow)));
    EXPECT_EQ(*store().lock()->query_row("SELECT COUNT(*) FROM person_emails", {},
                                         [](const store::Row& r) { return r.integer(0); }),
              0);
    const auto anna = card("Анна", "anna@x.ru");
    EXPECT_TRUE(*run(store_jobs::person_unite_job(runtime, handle(), {"a@x.ru", "anna@x.ru"}, kNow)));
    EXPECT_EQ(*store().lock()->query_row("SELECT person_id FROM person_emails WHERE email = 'a@x.ru'", {},
                                         [](const store::Row& r) { return r.integer(0); }),
              anna);
}

TEST_F(PersonJobs, RiskMapChangesTheRegisterOnlyForAFullMap) {
    // The register starts with one open risk that is in none of the maps below, so its status
    // shows whether a call treated absence as resolved.
    exec("INSERT INTO risks (key, kind, level, peak, first_seen, last_seen, status, status_at) "
         "VALUES ('old', 'k', 1, 1, 5, 5, 'open', 5)");
    // Queries the table anew at each call and holds the lock for this statement only, leaving the
    // store free for the next job.
    const auto status_of_old = [&] {
        return *store().lock()->query_row("SELECT status FROM risks WHERE key = 'old'", {},
                                          [](const store::Row& r) { return r.text(0); });
    };
    const std::vector<proposals::CurrentRisk> fresh{{"fresh", "k", "", "", 2}};

    // The last argument marks the map as partial. An empty partial map says nothing about the
    // risks it lacks, so old stays open; since is 5, like every time in the seeded row.
    auto partial_empty = run(store_jobs::risk_map_job(runtime, handle(), {}, kNow, true));
    ASSERT_TRUE(partial_empty.ok()) << partial_empty.error().text();
    EXPECT_TRUE(partial_empty->states.empty());
    EXPECT_EQ(partial_empty->stats.since, 5);
    auto partial_new = run(store_jobs::risk_map_job(runtime, handle(), fresh, kNow, true));
    ASSERT_TRUE(partial_new.ok());
    EXPECT_TRUE(partial_new->states.empty()) << "a new risk is recorded only by a full map";
    EXPECT_EQ(status_of_old(), "open");

    // The same risks as a full map do change the register: fresh is recorded as open, and old,
    // being absent, becomes resolved.
    auto full = run(store_jobs::risk_map_job(runtime, handle(), fresh, kNow, false));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->states.at("fresh").status, "open");
    EXPECT_EQ(status_of_old(), "resolved");
    EXPECT_EQ(full->stats.points, 5);
    // An empty full map returns no states but still resolves fresh. The partial call after it
    // shows this: it reports the recorded status of a known risk and does not reopen it, so the
    // order of these calls matters.
    auto again = run(store_jobs::risk_map_job(runtime, handle(), {}, kNow, false));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->states.empty());
    EXPECT_EQ(run(store_jobs::risk_map_job(runtime, handle(), fresh, kNow, true))->states.at("fresh").status,
              "resolved");
}

}  // namespace
}  // namespace vrk::test
