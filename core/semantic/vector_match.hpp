// Finding the stored letters whose embedding comes close enough to any of a
// few query vectors, streaming the stored vectors one row at a time. Making
// embeddings and choosing the threshold are the semantic index's business.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/store/connection.hpp"

namespace vrk::semantic {

// Recent inbox and sent letters not being moved and not yet analysed, with
// their stored vectors; ?1 is the earliest date (exclusive).
inline constexpr std::string_view kRecentVectorsQuery =
    "SELECT e.message_id, e.vec FROM embeddings e JOIN messages m ON m.id = e.message_id "
    "JOIN mailboxes b ON b.id = m.mailbox_id\n"
    "    WHERE m.date > ?1 AND b.role IN ('inbox', 'sent') AND m.pending IS NULL "
    "AND m.id NOT IN (SELECT message_id FROM analyzed)";

// The dot product of a query vector with a stored vector over their common
// length, added up in 32-bit floating point in component order.
float dot_product(const std::vector<float>& query, const std::vector<float>& stored);

// Stored vector bytes as little-endian 32-bit floats; 1 to 3 trailing bytes are ignored.
std::vector<float> decode_vector(const store::Blob& bytes);

// The ids (column 0) of the rows whose vector (column 1, bytes) reaches
// `threshold` against at least one query vector, in row order. Unreadable rows
// are passed over and a failing step ends the scan with what was found; a
// statement that does not compile or bind is the call's error.
// The caller holds the store lock.
Result<std::vector<std::int64_t>> vector_match_scan(store::Connection& conn, std::string_view sql,
                                                    store::Params params,
                                                    const std::vector<std::vector<float>>& queries, float threshold);

}  // namespace vrk::semantic
