// The statements a piece of store work runs, each with SQLite's plan for it:
// what the tests read to see that a list or a count never passes over every
// letter. `work` runs twice, the first time to make whatever derived indexes
// and totals it makes on first use.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/mail/mail_store_fixture.hpp"

namespace vrk::test {

using StatementPlans = std::vector<std::pair<std::string, std::vector<std::string>>>;

template <typename Work>
StatementPlans statement_plans(MailStore& mail, Work&& work) {
    work();
    std::vector<std::string> statements;
    const auto remember = [](unsigned, void* seen, void* statement, void*) {
        static_cast<std::vector<std::string>*>(seen)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    };
    {
        auto conn = mail.store().lock();
        sqlite3_trace_v2(conn->handle(), SQLITE_TRACE_STMT, remember, &statements);
    }
    work();
    auto conn = mail.store().lock();
    sqlite3_trace_v2(conn->handle(), 0, nullptr, nullptr);
    // Asked directly: the plan does not depend on the values, which stay unbound.
    StatementPlans out;
    for (const auto& sql : statements) {
        auto& [text, lines] = out.emplace_back(sql, std::vector<std::string>{});
        sqlite3_stmt* plan = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn->handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr),
                  SQLITE_OK)
            << text;
        while (plan != nullptr && sqlite3_step(plan) == SQLITE_ROW)
            lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
    }
    return out;
}

}  // namespace vrk::test
