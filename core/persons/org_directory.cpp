/*
 * Tells the record reader which fields each directory record has: a person or service without an
 * e-mail is refused, while other fields may be absent.
 */
#include "core/persons/org_directory.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::persons {

void DirPerson::read(json::RecordReader& r) {
    r.required("email", email).defaulted("name", name).defaulted("title", title).defaulted("dept", dept);
    r.defaulted("phone", phone).defaulted("aliases", aliases).defaulted("groups", groups).defaulted("extra", extra);
}

void DirService::read(json::RecordReader& r) {
    r.required("email", email).defaulted("name", name).defaulted("kind", kind);
}

// The order of these calls must stay that of the fields, since a directory may also arrive as an
// array.
void Directory::read(json::RecordReader& r) {
    r.defaulted("source", source).defaulted("updated", updated).defaulted("people", people);
    r.defaulted("services", services).defaulted("error", error);
}

}  // namespace vrk::persons
