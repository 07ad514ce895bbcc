/*
 * Gathers what the prompt says about the user and the conversation around a document. The identity
 * is sought for every origin, the thread's text and account only for mail. Failures are not
 * reported: the fields that could not be filled keep their defaults.
 */
#include "app/documents/document_material.hpp"

#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/writer/thread_text.hpp"

namespace vrk::doc_assistant {

boost::asio::awaitable<DocMaterial> document_material(const shell::AppHandle& app,
                                                      shell::AppState& state, DocOrigin origin) {
    auto& runtime = app.runtime();
    auto store = state.store_handle();
    DocMaterial material;
    auto identity = co_await store_jobs::user_identity_job(runtime, store);
    if (identity) material.identity = std::move(*identity);

    const auto* mail_origin = std::get_if<MailOrigin>(&origin);
    // Chat, Telegram and unknown origins stop here with the identity alone.
    if (!mail_origin) co_return material;
    const std::int64_t id = mail_origin->message;
    // Named before it is awaited: g++ 12 destroys a temporary that lives across
    // a co_await twice, and this one holds the store.
    auto read_thread = [store, id]() -> Result<std::vector<mail::MessageDetail>> {
        VRK_TRY_ASSIGN(auto letter, mail::message_detail(*store, id));
        // A thread that cannot be read leaves the letter alone.
        auto copy = letter;
        // The letter is moved into the thread lookup, so the copy has to be made before it to have
        // something to fall back on.
        auto listed = store_jobs::thread_or_letter(*store, std::move(letter));
        if (!listed) return std::vector<mail::MessageDetail>{std::move(copy)};
        return listed;
    };
    auto thread = co_await shell::run_blocking(runtime, read_thread);
    // The account stays unset here, which also keeps document_duties from storing proposals.
    if (!thread || thread->empty()) co_return material;

    const std::string account = thread->front().summary.account_id;
    auto participants =
        co_await store_jobs::participants_context_for_prompt(runtime, store, *thread);
    // The participants' context comes first, then the heading and the thread.
    material.text = std::move(participants) + "Переписка, в которой пришёл документ:\n\n" +
                    writer::thread_prompt_text(*thread, material.identity, std::nullopt);
    material.account = account;
    co_return material;
}

}  // namespace vrk::doc_assistant
