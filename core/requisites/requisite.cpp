/*
 * Maps requisites to JSON and back: a missing "inn" is accepted while "bik" and "account" are
 * demanded, and read names the fields in the order the array form lists them.
 */
#include "core/requisites/requisite.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::requisites {

void Requisite::read(json::RecordReader& r) {
    r.optional("inn", inn).required("bik", bik).required("account", account);
}

Result<Requisite> Requisite::from_json(std::string_view text) { return json::read_record<Requisite>(text); }

void write_json(json::Writer& w, const Requisite& r) {
    w.begin_object().field("inn", r.inn).field("bik", r.bik).field("account", r.account).end_object();
}

}  // namespace vrk::requisites
