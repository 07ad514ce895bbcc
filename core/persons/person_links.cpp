/*
 * Reads one person's stored links in a single query under the store lock.
 */
#include "core/persons/person_links.hpp"

#include "core/store/store.hpp"

namespace vrk::persons {

Result<std::vector<PersonLink>> person_links_of(store::Store& store, std::int64_t person_id) {
    auto conn = store.lock();
    // rowid settles the order of links with the same `at`; the row function reads columns by
    // position, so both must change together.
    return conn->query_rows(
        "SELECT kind, key, person_id, title, how, confirmed FROM person_links WHERE person_id = ?1 ORDER BY at, rowid",
        {person_id}, [](const store::Row& r) {
            return PersonLink{r.text(0), r.text(1), r.integer(2), r.text(3), r.text(4), r.integer(5) != 0};
        });
}

}  // namespace vrk::persons
