// Runs a letter listing stated plainly in a test (the reference the store's own
// listing is checked against): the count, then the page with the query's limit
// and offset bound after the statement's own parameters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail/letters/letter_list.hpp"
#include "core/store/store.hpp"

namespace vrk::test {

inline mail::MessagePage run_plain_listing(store::Store& store, const std::string& total, const std::string& page,
                                           std::vector<store::SqlParam> params, const mail::MessageQuery& q,
                                           int thread_columns) {
    auto conn = store.lock();
    mail::MessagePage out;
    auto count = conn->query_rows(total, params, [](const store::Row& r) { return r.integer(0); });
    EXPECT_TRUE(count.ok()) << count.error().text();
    out.total = count.ok() ? count->at(0) : -1;
    params.emplace_back(q.limit.value_or(200));
    params.emplace_back(q.offset.value_or(0));
    auto rows = conn->query_rows(
        page, params, [&](const store::Row& r) { return mail::MessageSummary::from_row(r, thread_columns); });
    EXPECT_TRUE(rows.ok()) << rows.error().text();
    if (rows.ok()) out.items = *rows;
    return out;
}

}  // namespace vrk::test
