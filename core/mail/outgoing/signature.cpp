/*
 * Carries a signature between the front end's JSON and its row in the signatures table. read and
 * write_json use the same five keys, so a signature that was sent out can be read back, and
 * list_signatures builds its list through from_row.
 */
#include "core/mail/outgoing/signature.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {

void Signature::read(json::RecordReader& r) {
    r.required("id", id).required("name", name).required("html", html).required("text", text).required("isDefault",
                                                                                                      is_default);
}

Signature Signature::from_row(const store::Row& row) {
    // Columns are taken by position, so this order must match the SELECT in list_signatures.
    return Signature{row.integer(0), row.text(1), row.text(2), row.text(3), row.flag(4)};
}

void write_json(json::Writer& w, const Signature& s) {
    w.begin_object()
        .field("id", s.id)
        .field("name", s.name)
        .field("html", s.html)
        .field("text", s.text)
        .field("isDefault", s.is_default)
        .end_object();
}

Result<std::vector<Signature>> list_signatures(store::Store& store) {
    auto conn = store.lock();
    // The flag is 1 or 0, so DESC puts the default first.
    return conn->query_rows("SELECT id, name, html, text, is_default FROM signatures ORDER BY is_default DESC, name",
                            {}, &Signature::from_row);
}

}  // namespace vrk::mail
