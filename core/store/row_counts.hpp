// Counting and existence tests that store operations run with a statement
// part chosen by the caller: the cached model results, the risk register's
// period counts, an object's row. Each accepts only the program's own table
// names and clauses, listed here, so no text from outside can become SQL.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::store {

// The clauses of the cached model results, counted and deleted alike: stored
// summaries, fact results, undecided proposals a model found, analysis marks.
inline constexpr std::array<std::string_view, 4> kModelResultClauses = {
    "FROM summaries",
    "FROM settings WHERE key LIKE 'facts_ai:%'",
    "FROM proposals WHERE source = 'model' AND status NOT IN ('accepted', 'declined')",
    "FROM analyzed",
};

// "SELECT COUNT(*) " + clause; a clause outside the list fails as a store
// error before anything runs.
Result<std::int64_t> count_rows(Connection& conn, std::string_view clause);

// Whether `table` has a row whose id is `id` (bound as text); only the tables
// whose rows the object sync receives ("signatures", "protocols").
Result<bool> row_exists(Connection& conn, std::string_view table, std::string_view id);

// The risk statistics' figures of a period starting at "?1": risks that
// appeared, that were closed, that the user closed, and the points earned.
inline constexpr std::string_view kRisksAppeared = "SELECT COUNT(*) FROM risks WHERE first_seen >= ?1";
inline constexpr std::string_view kRisksMitigated =
    "SELECT COUNT(*) FROM risks WHERE status IN ('resolved', 'accepted') AND resolved_at >= ?1";
inline constexpr std::string_view kRisksMitigatedByMe =
    "SELECT COUNT(*) FROM risks WHERE status IN ('resolved', 'accepted') AND how != 'auto' AND resolved_at >= ?1";
inline constexpr std::string_view kRiskPointsSince = "SELECT COALESCE(SUM(points), 0) FROM risk_events WHERE at >= ?1";

// The risk statistics' figure of a period: one of the register's own
// statements with "?1" bound to `since`. Another statement fails as a store
// error before anything runs; so does a statement that fails, since a figure
// read as 0 would show a calm the register does not hold.
Result<std::int64_t> risk_count_query(Connection& conn, std::string_view statement, std::int64_t since);

}  // namespace vrk::store
