// A store for the trash tests, with the delete path every object takes: file
// the rows in the trash, then delete them, under one hold of the lock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/store/store.hpp"
#include "core/trash/trash_put.hpp"
#include "tests/store/store_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

inline constexpr std::int64_t kFiledAt = 1'700'000'000;

class TrashStore : public ::testing::Test {
protected:
    TrashStore() {
        auto opened = store::Store::open_file((dir.path() / "vrk.sqlite").string());
        if (!opened) throw std::runtime_error(opened.error().text());
        store = std::make_shared<store::Store>(std::move(*opened));
    }

    void exec(const std::string& sql) { test::exec(*store->lock(), sql); }
    std::string text(const std::string& sql) { return scalar<std::string>(*store->lock(), sql); }
    std::int64_t number(const std::string& sql) { return scalar(*store->lock(), sql); }

    // Files the rows of `table` matching "id = ?1" (or the sources given) and
    // deletes them, as the delete paths do; answers the item's id.
    std::int64_t put_and_delete(const std::string& kind, const std::string& title,
                                const std::vector<trash::TrashSource>& sources, const std::string& account = "") {
        auto conn = store->lock();
        auto id = trash::trash_put(*conn, kind, title, "", account, sources, kFiledAt);
        EXPECT_TRUE(id.ok() && id->has_value()) << (id.ok() ? "nothing filed" : id.error().text());
        for (const auto& source : sources) {
            std::vector<store::SqlParam> params;
            for (const auto& p : source.params) {
                if (const auto* n = std::get_if<std::int64_t>(&p)) params.emplace_back(*n);
                else params.emplace_back(std::get<std::string>(p));
            }
            EXPECT_TRUE(conn->execute("DELETE FROM " + source.tbl + " WHERE " + source.filter, store::Params(params)).ok());
        }
        return id.ok() && id->has_value() ? **id : 0;
    }
    std::int64_t put_and_delete(const std::string& kind, const std::string& table, std::int64_t row_id) {
        return put_and_delete(kind, kind, {{table, "id = ?1", {row_id}}});
    }

    TempDir dir;
    std::shared_ptr<store::Store> store;
};

}  // namespace vrk::test
