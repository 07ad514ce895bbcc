// Reading the rows of a query one by one, passing over rows the visitor cannot
// read, for the store's matching scans and lenient lists. Unlike
// Connection::scan, a statement that does not compile or bind is reported.
#pragma once

#include <functional>
#include <string_view>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {

// Visits every row in statement order. A row whose getters fail is skipped; a
// failing step after the first row ends the scan quietly with what was
// visited. A statement that does not compile, binds the wrong number of
// values, or fails on its very first step is the call's error.
Status partial_scan(Connection& conn, std::string_view sql, Params params,
                    const std::function<void(const Row&)>& visit);

}  // namespace vrk::store
