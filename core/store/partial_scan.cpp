#include "core/store/partial_scan.hpp"

namespace vrk::store {

Status partial_scan(Connection& conn, std::string_view sql, Params params,
                    const std::function<void(const Row&)>& visit) {
    bool reached_row = false;
    auto read = conn.query_rows(sql, params, [&](const Row& row) {
        reached_row = true;
        try {
            visit(row);
        } catch (const RowError&) {
            // an unreadable row is passed over
        }
        return 0;
    });
    // SQLite cannot step on past a failed step; what was read before it stands.
    if (!read.ok() && !reached_row) return std::move(read).error();
    return {};
}

}  // namespace vrk::store
