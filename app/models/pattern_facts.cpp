#include "app/models/pattern_facts.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/writer/quoted_tail.hpp"

namespace vrk::models {

boost::asio::awaitable<Result<std::vector<PatternFact>>> thread_pattern_facts(shell::AppHandle app,
                                                                             std::vector<std::int64_t> ids) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return std::vector<PatternFact>{};
    // Only the letters' own words: a quoted history would count its facts
    // once more for the letter that quotes them.
    auto search = [store = state->store_handle(), ids = std::move(ids)] {
        std::vector<std::string> texts;
        for (auto id : ids)
            if (auto letter = mail::message_detail(*store, id)) texts.push_back(writer::strip_quoted_tail(letter->body_text));
        return facts::extract_facts(texts);
    };
    co_return co_await shell::run_blocking(app.runtime(), std::move(search));
}

}  // namespace vrk::models
