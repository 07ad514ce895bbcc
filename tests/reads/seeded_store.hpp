// A fresh store in a temp folder for the shared-read tests, with a helper to
// lay down rows directly in SQL.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

class SeededStore : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::Store::open_file((dir_ / "vrk.sqlite").string());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        store_.emplace(std::move(*opened));
    }

    store::Store& store() { return *store_; }

    void exec(const std::string& sql) {
        auto conn = store_->lock();
        auto status = conn->exec_batch(sql);
        ASSERT_TRUE(status.ok()) << status.error().text() << "\n" << sql;
    }

    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(store_->set_setting(key, value).ok());
    }

private:
    TempDir dir_;
    std::optional<store::Store> store_;
};

}  // namespace vrk::test
