// Result<T>: the value of an operation that can fail with a CoreError.
// Failures are values in the domain layer; exceptions are reserved for faults
// (bugs), which end only the job they happen in.
#pragma once

#include <utility>

#include "core/error/core_error.hpp"
#include "core/error/expected.hpp"

namespace vrk {

template <class T>
class [[nodiscard]] Result : public Expected<T, CoreError> {
public:
    using Expected<T, CoreError>::Expected;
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
