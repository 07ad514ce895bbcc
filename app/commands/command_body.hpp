// How a command body is called: its parameters are read from the call in their
// declared order (the application handle, managed state by type, the reply, and
// arguments by key), the body runs, and its value or error answers the call.
// The texts of decoding failures are the shell's, which the front end relies on.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/commands/call.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/json/record_reader.hpp"

namespace vrk::commands {

// ---- what a body's parameter is --------------------------------------------

enum class ParamKind { Handle, Managed, Reply, Argument };

template <class P>
constexpr ParamKind param_kind() {
    using T = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<T, shell::AppHandle>) return ParamKind::Handle;
    else if constexpr (std::is_same_v<T, CommandReply>) return ParamKind::Reply;
    else if constexpr (shell::Managed<T>) return ParamKind::Managed;
    else return ParamKind::Argument;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Argument types are read with the JSON reader's read_value, or with one of
// their own found next to the type.
namespace argument_reading {
using json::read_value;

template <class T>
concept Decodable = requires(const json::Value& v, T& out, std::string& error) {
    { read_value(v, out, error) } -> std::same_as<bool>;
};

template <class T>
bool read(json::Value& v, T& out, std::string& error) {
    // A text argument (a chunk of a file, a letter's body) is moved out of the
    // call rather than copied; each key is read once.
    if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_string()) {
            out = std::move(v.get_ref<std::string&>());
            return true;
        }
    }
    return read_value(v, out, error);
}
}  // namespace argument_reading
using argument_reading::Decodable;

template <class T>
struct is_awaitable : std::false_type {};
template <class T>
struct is_awaitable<boost::asio::awaitable<T>> : std::true_type {};

// The parameter list and result of a function, a function pointer or a lambda.
template <class F>
struct body_traits : body_traits<decltype(&F::operator())> {};
template <class R, class... A>
struct body_traits<R (*)(A...)> {
    using result = R;
    using params = std::tuple<A...>;
};
template <class R, class... A>
struct body_traits<R(A...)> : body_traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct body_traits<R (C::*)(A...) const> : body_traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct body_traits<R (C::*)(A...)> : body_traits<R (*)(A...)> {};

template <class Params>
struct param_list;
template <class... P>
struct param_list<std::tuple<P...>> {
    static constexpr std::size_t size = sizeof...(P);
    static constexpr std::array<ParamKind, sizeof...(P)> kinds{param_kind<P>()...};
    static constexpr std::size_t arguments = ((param_kind<P>() == ParamKind::Argument ? 1 : 0) + ... + 0);
    static constexpr bool takes_reply = ((param_kind<P>() == ParamKind::Reply) || ... || false);
    // The position of parameter I among the arguments (the index of its key).
    template <std::size_t I>
    static constexpr std::size_t argument_index() {
        std::size_t n = 0;
        for (std::size_t i = 0; i < I; ++i)
            if (kinds[i] == ParamKind::Argument) ++n;
        return n;
    }
};

// ---- decoding ----------------------------------------------------------------

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string state_not_managed_text(std::string_view key, std::string_view command);

// The decoded value of one parameter until the body is called.
template <class P, ParamKind K = param_kind<P>()>
struct Slot;
template <class P>
struct Slot<P, ParamKind::Handle> {
    shell::AppHandle* handle = nullptr;
    P take(CommandCall&) { return *handle; }
};
template <class P>
struct Slot<P, ParamKind::Managed> {
    std::remove_cvref_t<P>* state = nullptr;
    P take(CommandCall&) { return *state; }
};
template <class P>
struct Slot<P, ParamKind::Reply> {
    P take(CommandCall& call) { return std::move(call.reply); }
};
template <class P>
struct Slot<P, ParamKind::Argument> {
    std::optional<std::remove_cvref_t<P>> value;
    P take(CommandCall&) { return std::move(*value); }
};

// Nothing, or the failure's whole text for the front end.
template <class P>
std::optional<std::string> decode_param(Slot<P>& slot, CommandCall& call, std::string_view command,
                                        std::string_view key) {
    constexpr ParamKind kind = param_kind<P>();
    using T = std::remove_cvref_t<P>;
    if constexpr (kind == ParamKind::Handle) {
        slot.handle = call.app;
        return std::nullopt;
    } else if constexpr (kind == ParamKind::Managed) {
        if (call.app) slot.state = call.app->managed().template find<T>();
        if (!slot.state) return invalid_args_text(T::kManagedAs, command, state_not_managed_text(T::kManagedAs, command));
        return std::nullopt;
    } else if constexpr (kind == ParamKind::Reply) {
        return std::nullopt;
    } else {
        static_assert(Decodable<T>, "an argument's type needs a read_value that reads it from JSON");
        auto* object = std::get_if<json::Value>(&call.args);
        if (!object) return invalid_args_text(key, command, bytes_payload_text(command, key));
        json::Value* v = nullptr;
        if (object->is_object()) {
            auto it = object->find(key);
            if (it != object->end()) v = &*it;
        }
        if constexpr (is_optional<T>::value) {
            if (!v || v->is_null()) {
                slot.value.emplace(std::nullopt);
                return std::nullopt;
            }
        } else if (!v) {
            return invalid_args_text(key, command, missing_key_text(command, key));
        }
        T value{};
        std::string error;
        if (!argument_reading::read(*v, value, error)) return invalid_args_text(key, command, error);
        slot.value.emplace(std::move(value));
        return std::nullopt;
    }
}

template <class Body, std::size_t K>
struct DecodedCall {
    using traits = body_traits<Body>;
    using params = typename traits::params;
    using list = param_list<params>;

    template <std::size_t... I>
    static auto slots_type(std::index_sequence<I...>) -> std::tuple<Slot<std::tuple_element_t<I, params>>...>;
    using Slots = decltype(slots_type(std::make_index_sequence<list::size>{}));

    Slots slots;

    // Decodes every parameter in declared order and stops at the first failure.
    std::optional<std::string> decode(CommandCall& call, std::string_view command,
                                      const std::array<std::string_view, K>& keys) {
        return decode_from(call, command, keys, std::make_index_sequence<list::size>{});
    }

    template <std::size_t... I>
    // With no parameters the fold is empty and the others go unused.
    std::optional<std::string> decode_from([[maybe_unused]] CommandCall& call,
                                           [[maybe_unused]] std::string_view command,
                                           [[maybe_unused]] const std::array<std::string_view, K>& keys,
                                           std::index_sequence<I...>) {
        std::optional<std::string> error;
        (void)((error = decode_param<std::tuple_element_t<I, params>>(
                    std::get<I>(slots), call, command, key_of<I>(keys)),
                !error) &&
               ...);
        return error;
    }

    template <std::size_t I>
    static std::string_view key_of(const std::array<std::string_view, K>& keys) {
        if constexpr (list::kinds[I] == ParamKind::Argument) return keys[list::template argument_index<I>()];
        else return {};
    }

    decltype(auto) call_body(const Body& body, [[maybe_unused]] CommandCall& call) {
        return std::apply(
            [&](auto&... slot) -> decltype(auto) { return body(slot.take(call)...); }, slots);
    }
};

// ---- answering ---------------------------------------------------------------

inline void answer_with(CommandReply& reply, Status status) {
    if (status) reply.succeed_json("null");
    else reply.fail(status.error().text());
}

template <class T>
void answer_with(CommandReply& reply, Result<T> result) {
    if (result) reply.succeed(std::move(*result));
    else reply.fail(result.error().text());
}

template <Encodable T>
void answer_with(CommandReply& reply, T value) {
    reply.succeed(std::move(value));
}

// Records the exception being handled as a crash of the command and answers the
// call with the fault's text (defined with the dispatcher).
void answer_fault(CommandReply& reply, std::string_view command);

}  // namespace vrk::commands
