/*
 * Writes the letter notice as one JSON object; no key is conditional, so empty texts are passed on
 * too.
 */
#include "app/records/vip_letter.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const VipLetter& letter) {
    w.begin_object()
        .field("id", letter.id)
        .field("title", letter.title)
        .field("subject", letter.subject)
        .end_object();
}

}  // namespace vrk::records
