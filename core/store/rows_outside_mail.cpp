/*
 * Builds the two row records by column position, so a query must select its columns in the order
 * read here.
 */
#include "core/store/rows_outside_mail.hpp"

#include "core/store/connection.hpp"

namespace vrk::store {

TrashItem TrashItem::from_row(const Row& row) {
    return TrashItem{row.integer(0), row.text(1), row.text(2), row.text(3), row.integer(4), row.text(5)};
}

IdTextPair IdTextPair::from_row(const Row& row) { return IdTextPair{row.integer(0), row.text(1), row.text(2)}; }

}  // namespace vrk::store
