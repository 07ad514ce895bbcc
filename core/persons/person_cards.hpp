// Person cards: one correspondent's addresses under one name, read by id or by
// address, and found or made for an address from what the contacts and the
// organisation directory know of it. Editing, merging and listing cards are
// not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json
namespace vrk::store {
class Row;
class Store;
}  // namespace vrk::store

namespace vrk::persons {

struct Person {
    static constexpr std::string_view kDecodingName = "Person";

    std::int64_t id = 0;
    std::string name;
    std::string category;  // "я" for the user's own card, "сервис" for a service's
    std::string org;
    std::string role;
    std::string notes;
    std::string tags;
    json::Value fields;               // an object for every stored card; null only in an empty one
    std::vector<std::string> emails;  // lower-case, in byte order
    std::string primary_email;
    std::int64_t updated_at = 0;
    bool curated = false;

    // The columns of kPersonColumns. Fields text that is not JSON reads as an
    // empty object; an unreadable primary address or curated mark as empty and
    // false. The addresses are left to the caller.
    static Person from_row(const store::Row& row);
    // The JSON form of write_json; "primaryEmail" and "curated" may be left out.
    void read(json::RecordReader& r);
    bool operator==(const Person&) const = default;
};

inline constexpr std::string_view kPersonColumns =
    "id, name, category, org, role, notes, tags, fields, updated_at, primary_email, curated";

// Keys "id", "name" … "curated" in field order; the address as "primaryEmail".
void write_json(json::Writer& w, const Person& person);

// The card with its addresses; none when no card has the id.
Result<std::optional<Person>> person(store::Store& store, std::int64_t id);

// The id of the card owning the address exactly as given; none when none does.
Result<std::optional<std::int64_t>> person_id_by_email(store::Store& store, std::string_view email);

// The card owning the address, lower-cased but not trimmed; none when none does.
Result<std::optional<Person>> person_by_email(store::Store& store, std::string_view email);

// The card of the address (lower-cased, not trimmed), made when there is none:
// a colleague's alias joins the card of its main address; a new card takes the
// name, title, phone and organisation of the contact, overridden by a directory
// person's, and keeps a title or organisation only when it is plausible as one.
// `now` is the Unix second of creation.
Result<Person> ensure_person(store::Store& store, std::string_view email, std::int64_t now);

}  // namespace vrk::persons
