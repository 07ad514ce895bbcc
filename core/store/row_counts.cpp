/*
 * Runs small queries whose table name or clause is picked by the caller. SQLite can bind values
 * but not such parts of a statement, so each query function first compares the text with a fixed
 * list and runs the SQL only on a match. The id and the period's start are bound as parameters.
 */
#include "core/store/row_counts.hpp"

#include <algorithm>
#include <string>

namespace vrk::store {
namespace {

constexpr std::array<std::string_view, 2> kSyncedObjectTables = {"signatures", "protocols"};

constexpr std::array<std::string_view, 4> kRiskPeriodStatements = {kRisksAppeared, kRisksMitigated,
                                                                   kRisksMitigatedByMe, kRiskPointsSince};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view text) {
    // Compares contents, not pointers, and exactly: an added space or another letter case is
    // refused.
    return std::find(list.begin(), list.end(), text) != list.end();
}

CoreError not_listed(std::string_view what, std::string_view text) {
    return CoreError::storage({SQLITE_MISUSE, std::string(what) + " не из списка программы: " + std::string(text)});
}

}  // namespace

Result<std::int64_t> count_rows(Connection& conn, std::string_view clause) {
    if (!listed(kModelResultClauses, clause)) return not_listed("условие подсчёта", clause);
    return conn.query_row("SELECT COUNT(*) " + std::string(clause), {}, [](const Row& r) { return r.integer(0); });
}

Result<bool> row_exists(Connection& conn, std::string_view table, std::string_view id) {
    if (!listed(kSyncedObjectTables, table)) return not_listed("таблица", table);
    // EXISTS yields one row, 0 or 1, even for an empty table, so an absent id is false rather than
    // an error.
    return conn.query_row("SELECT EXISTS (SELECT 1 FROM " + std::string(table) + " WHERE id=?1)", {id},
                          [](const Row& r) { return r.integer(0) != 0; });
}

Result<std::int64_t> risk_count_query(Connection& conn, std::string_view statement, std::int64_t since) {
    if (!listed(kRiskPeriodStatements, statement)) return not_listed("запрос статистики рисков", statement);
    return conn.query_row(statement, {since}, [](const Row& r) { return r.integer(0); });
}

}  // namespace vrk::store
