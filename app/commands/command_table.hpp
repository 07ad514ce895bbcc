// The command table: every front-end command by its exact name, with its mode
// (synchronous on the calling thread, or a task on the runtime), its argument
// keys and its body. Each subsystem registers its commands in one function;
// a registration line names the command and its keys, and the build checks
// them against the body's parameters. Looking a name up allocates nothing.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "app/commands/command_body.hpp"
#include "app/commands/command_name.hpp"
#include "app/shell/store_jobs.hpp"

namespace vrk::commands {

enum class CallMode { Sync, Async };

struct CommandEntry {
    std::string_view name;
    CallMode mode = CallMode::Async;
    std::vector<std::string_view> keys;  // argument keys in declared order
    // Takes the call over: answers it before returning (synchronous), or starts
    // the task that will (asynchronous).
    std::function<void(CommandCall&)> run;
};

template <class Body, std::size_t K>
void run_sync_call(const Body& body, std::string_view name, const std::array<std::string_view, K>& keys,
                   CommandCall& call) {
    using Traits = body_traits<Body>;
    using R = typename Traits::result;
    try {
        DecodedCall<Body, K> decoded;
        if (auto error = decoded.decode(call, name, keys)) return call.reply.fail(*error);
        if constexpr (std::is_void_v<R>) decoded.call_body(body, call);
        else answer_with(call.reply, decoded.call_body(body, call));
    } catch (...) {
        answer_fault(call.reply, name);
    }
}

template <class Body, std::size_t K>
boost::asio::awaitable<void> run_async_call(Body body, std::string_view name, std::array<std::string_view, K> keys,
                                            CommandCall call) {
    using Traits = body_traits<Body>;
    using R = typename Traits::result;
    try {
        DecodedCall<Body, K> decoded;
        if (auto error = decoded.decode(call, name, keys)) {
            call.reply.fail(*error);
            co_return;
        }
        if constexpr (is_awaitable<R>::value) {
            using V = typename R::value_type;
            if constexpr (std::is_void_v<V>) co_await decoded.call_body(body, call);
            else answer_with(call.reply, co_await decoded.call_body(body, call));
        } else {
            // A body that is not a coroutine does blocking work (the store, files):
            // it runs as a job on the blocking pool, never on the workers, and a
            // fault in it is answered as the failed job's input-output error.
            auto& runtime = call.app->runtime();
            if constexpr (std::is_void_v<R>) {
                // Such a body answers through its reply; a failed job still answers
                // (a reply already taken over or answered ignores it).
                auto done = co_await shell::run_blocking(runtime, [&] { decoded.call_body(body, call); });
                if (!done) call.reply.fail(done.error().text());
            } else
                answer_with(call.reply, co_await shell::run_blocking(runtime, [&] { return decoded.call_body(body, call); }));
        }
    } catch (...) {
        answer_fault(call.reply, name);
    }
}

class CommandTable {
public:
    template <CommandName Name, ArgKey... Keys, class Body>
    void sync(Body body) {
        using R = typename body_traits<Body>::result;
        static_assert(!is_awaitable<R>::value, "a synchronous command's body runs to its end on the calling thread");
        check_registration<Body, Keys...>();
        add(make_entry<Name, Keys...>(CallMode::Sync, [body](CommandCall& call) {
            run_sync_call(body, Name.view(), std::array<std::string_view, sizeof...(Keys)>{Keys.view()...}, call);
        }));
    }

    template <CommandName Name, ArgKey... Keys, class Body>
    void async(Body body) {
        check_registration<Body, Keys...>();
        add(make_entry<Name, Keys...>(CallMode::Async, [body](CommandCall& call) {
            auto executor = call.app->runtime().executor();
            boost::asio::co_spawn(
                executor,
                run_async_call(body, Name.view(), std::array<std::string_view, sizeof...(Keys)>{Keys.view()...},
                               std::move(call)),
                boost::asio::detached);
        }));
    }

    // The entry of exactly this name (byte for byte), or nullptr.
    const CommandEntry* find(std::string_view name) const;

    // Every entry, ordered by name.
    const std::vector<CommandEntry>& entries() const { return entries_; }

private:
    template <class Body, auto... Keys>
    static constexpr void check_registration() {
        using list = param_list<typename body_traits<Body>::params>;
        static_assert(list::arguments == sizeof...(Keys),
                      "the declared argument keys and the body's argument parameters differ in number");
        constexpr std::array<std::string_view, sizeof...(Keys)> keys{Keys.view()...};
        static_assert(distinct(keys), "an argument key is declared twice");
    }

    template <std::size_t K>
    static constexpr bool distinct(const std::array<std::string_view, K>& keys) {
        for (std::size_t i = 0; i < K; ++i)
            for (std::size_t j = i + 1; j < K; ++j)
                if (keys[i] == keys[j]) return false;
        return true;
    }

    template <CommandName Name, ArgKey... Keys>
    static CommandEntry make_entry(CallMode mode, std::function<void(CommandCall&)> run) {
        return CommandEntry{Name.view(), mode, {Keys.view()...}, std::move(run)};
    }

    // Keeps the entries ordered; a name registered twice is a programming error.
    void add(CommandEntry entry);

    std::vector<CommandEntry> entries_;
};

}  // namespace vrk::commands
