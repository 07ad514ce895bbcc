/*
 * Gathers the facts of a thread's letters by pattern search, without asking a model. The letters
 * are loaded first, then their attachments; each letter's own words and the text of its files are
 * joined into one entry, and the search runs over all entries as a blocking job.
 * thread_pattern_facts wraps this for callers that hold only the application handle and need just
 * the facts.
 */
#include "app/models/pattern_facts.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/letters/letter_attachments.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/context_jobs.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::models {

// Written as an array, not an object, so the reader depends on the order: letter, name, character
// count.
void write_json(json::Writer& w, const ReadAttachment& file) {
    w.begin_array().value(file.letter).value(file.name).value(file.chars).end_array();
}

void write_json(json::Writer& w, const ThreadFacts& found) {
    w.begin_object().field("facts", found.facts).field("attachments", found.attachments).end_object();
}

boost::asio::awaitable<Result<ThreadFacts>> collect_thread_facts(shell::AppHandle app, shell::AppState& state,
                                                                 std::vector<std::int64_t> ids) {
    // Named first: GCC 12 may destroy a temporary argument of a coroutine twice.
    auto store = state.store_handle();
    auto loaded = co_await store_jobs::letters_job(app.runtime(), std::move(store), std::move(ids));
    if (!loaded) co_return std::move(loaded).error();
    const auto& letters = *loaded;
    auto files = co_await letters::load_letter_attachments(app, state, letters);

    // Only the letters' own words: a quoted history would count its facts
    // once more for the letter that quotes them.
    std::vector<std::string> texts;
    texts.reserve(letters.size());
    for (const auto& letter : letters) texts.push_back(writer::strip_quoted_tail(letter.body_text));
    ThreadFacts found;
    for (auto& file : files) {
        // file.letter counts from 1, so a file of letter 1 joins texts[0]. A number outside the
        // list adds no text to the search, yet the file is still listed below.
        if (file.letter >= 1 && file.letter <= texts.size()) texts[file.letter - 1] += "\n\n" + file.text;
        found.attachments.push_back({file.letter, std::move(file.name), text::char_count(file.text)});
    }

    // The closure takes the texts over by move, so the job owns what it reads and texts is not to
    // be used after this.
    auto search = [texts = std::move(texts)] { return facts::extract_facts(texts); };
    auto facts = co_await shell::run_blocking(app.runtime(), std::move(search));
    if (!facts) co_return std::move(facts).error();
    found.facts = std::move(*facts);
    co_return found;
}

boost::asio::awaitable<Result<std::vector<PatternFact>>> thread_pattern_facts(shell::AppHandle app,
                                                                             std::vector<std::int64_t> ids) {
    auto* state = app.managed().find<shell::AppState>();
    // Without application state there is nothing to search, which counts as no facts and not as an
    // error.
    if (!state) co_return std::vector<PatternFact>{};
    auto found = co_await collect_thread_facts(app, *state, std::move(ids));
    if (!found) co_return std::move(found).error();
    co_return std::move(found->facts);
}

}  // namespace vrk::models
