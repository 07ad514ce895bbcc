// Result<T>: the value of an operation that can fail with a CoreError.
// Failures are values in the domain layer; exceptions are reserved for faults
// (bugs), which end only the job they happen in.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error/core_error.hpp"

namespace vrk {

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(CoreError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const CoreError& error() const& { return std::get<1>(state_); }
    CoreError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, CoreError> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(CoreError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const CoreError& error() const& { return *error_; }
    CoreError&& error() && { return std::move(*error_); }

private:
    std::optional<CoreError> error_;
};

using Status = Result<void>;

}  // namespace vrk

#define VRK_CONCAT_INNER(a, b) a##b
#define VRK_CONCAT(a, b) VRK_CONCAT_INNER(a, b)

// Returns the error of a Status-valued expression from the enclosing function.
#define VRK_TRY(expr)                                                   \
    do {                                                                \
        auto vrk_try_status_ = (expr);                                  \
        if (!vrk_try_status_.ok()) return std::move(vrk_try_status_).error(); \
    } while (false)

// Declares `decl` from a Result-valued expression, or returns its error.
#define VRK_TRY_ASSIGN(decl, expr) VRK_TRY_ASSIGN_IMPL(VRK_CONCAT(vrk_try_result_, __LINE__), decl, expr)
#define VRK_TRY_ASSIGN_IMPL(tmp, decl, expr)              \
    auto tmp = (expr);                                    \
    if (!tmp.ok()) return std::move(tmp).error();         \
    decl = std::move(tmp).value()
