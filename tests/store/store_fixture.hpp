// Shared helpers of the store tests: files stopped at an older schema version,
// as an earlier release of the application left them, and a snapshot of a
// file's schema to compare two files by.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/migrations.hpp"
#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

// Runs migrations 1..version on a new file at `path`, as older releases did.
inline store::Connection build_file_at(const std::string& path, int version) {
    auto conn = store::Connection::open(path);
    EXPECT_TRUE(conn.ok());
    EXPECT_TRUE(conn->exec_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;").ok());
    for (int n = 1; n <= version; ++n) {
        std::string batch = "BEGIN;\n" + std::string(store::migration_sql(n)) +
                            "\nPRAGMA user_version = " + std::to_string(n) + ";\nCOMMIT;";
        auto status = conn->exec_batch(batch);
        EXPECT_TRUE(status.ok()) << "migration " << n << ": " << (status.ok() ? "" : status.error().text());
    }
    return std::move(*conn);
}

inline void exec(store::Connection& conn, const std::string& sql) {
    auto status = conn.exec_batch(sql);
    ASSERT_TRUE(status.ok()) << status.error().text();
}

template <class T = std::int64_t>
T scalar(store::Connection& conn, const std::string& sql) {
    auto v = conn.query_row(sql, {}, [](const store::Row& r) {
        if constexpr (std::is_same_v<T, std::string>) return r.text(0);
        else return r.integer(0);
    });
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().text());
    return v.ok() ? *v : T{};
}

inline std::int64_t scalar(store::Store& s, const std::string& sql) {
    auto conn = s.lock();
    return scalar(*conn, sql);
}

// Every schema object with its normalised SQL, and every table's columns in order.
inline std::vector<std::string> schema_snapshot(store::Connection& conn) {
    auto objects = conn.query_rows(
        "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master ORDER BY type, name", {},
        [](const store::Row& r) {
            std::string sql = r.text(0), out;
            bool space = false;
            for (char c : sql) {
                if (c == ' ' || c == '\n' || c == '\t') {
                    space = true;
                    continue;
                }
                if (space && !out.empty()) out.push_back(' ');
                space = false;
                out.push_back(c);
            }
            return out;
        });
    EXPECT_TRUE(objects.ok());
    auto tables = store::collect_string_rows(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    EXPECT_TRUE(tables.ok());
    std::vector<std::string> snapshot = *objects;
    for (const auto& table : *tables) {
        auto columns = conn.query_rows(
            "SELECT cid || ' ' || name || ' ' || type || ' ' || \"notnull\" || ' ' || COALESCE(dflt_value, '-') || ' ' || pk "
            "FROM pragma_table_info(?1)",
            {table}, [](const store::Row& r) { return r.text(0); });
        EXPECT_TRUE(columns.ok());
        for (auto& c : *columns) snapshot.push_back(table + " | " + c);
    }
    return snapshot;
}

}  // namespace vrk::test
