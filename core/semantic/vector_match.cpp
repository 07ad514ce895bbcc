/*
 * Compares stored vectors with query vectors and collects the ids of the rows that match. For each
 * row the scan delivers, vector_match_scan decodes the bytes and takes dot products until one
 * reaches the threshold.
 */
#include "core/semantic/vector_match.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/store/partial_scan.hpp"

namespace vrk::semantic {

// Components past the shorter length are ignored, and an empty vector gives 0.
float dot_product(const std::vector<float>& query, const std::vector<float>& stored) {
    const size_t n = std::min(query.size(), stored.size());
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) sum += query[i] * stored[i];
    return sum;
}

// Shifts assemble the value whatever the machine's byte order: 00 00 80 3F gives 0x3F800000, which
// is 1.0.
std::vector<float> decode_vector(const store::Blob& bytes) {
    std::vector<float> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = bytes.data() + 4 * i;
        const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        out[i] = std::bit_cast<float>(bits);
    }
    return out;
}

Result<std::vector<std::int64_t>> vector_match_scan(store::Connection& conn, std::string_view sql,
                                                    store::Params params,
                                                    const std::vector<std::vector<float>>& queries, float threshold) {
    std::vector<std::int64_t> ids;
    VRK_TRY(store::partial_scan(conn, sql, params, [&](const store::Row& row) {
        // Both columns are read before an id is added, so a row that fails to read adds nothing.
        const std::int64_t id = row.integer(0);
        const std::vector<float> stored = decode_vector(row.bytes(1));
        // A NaN product compares false and so never matches.
        if (std::ranges::any_of(queries, [&](const auto& q) { return dot_product(q, stored) >= threshold; }))
            ids.push_back(id);
    }));
    return ids;
}

}  // namespace vrk::semantic
