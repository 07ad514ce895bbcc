/*
 * Turns one parsed LIST response into a folder by checking its values in wire order, giving
 * nothing at the first that does not fit.
 */
#include "core/mail/imap/list_response.hpp"

#include "core/text/ascii_case.hpp"

namespace vrk::mail::imap {

bool ListedFolder::has(std::string_view attribute) const {
    // Attributes are case-insensitive.
    for (const auto& own : attributes)
        if (text::equal_ignoring_ascii_case(own, attribute)) return true;
    return false;
}

std::optional<ListedFolder> listed_folder(const Response& response) {
    if (response.kind != ResponseKind::Untagged || response.condition != Condition::None) return std::nullopt;
    // "* LIST (\Sent) "/" Sent" gives four values: the atom LIST, the attribute list, the
    // delimiter and the name.
    const auto& data = response.data;
    // LIST-EXTENDED servers may add extension data after the name; it is not read.
    if (data.size() < 4 || !data[0].is_atom("LIST") || data[1].kind != Value::Kind::List) return std::nullopt;
    ListedFolder folder;
    for (const auto& attribute : data[1].items) {
        // One attribute that is not an atom rejects the whole line.
        if (attribute.kind != Value::Kind::Atom) return std::nullopt;
        folder.attributes.push_back(attribute.text);
    }
    // NIL leaves the delimiter unset, while any other value that is not string-like rejects the
    // line.
    if (data[2].kind != Value::Kind::Nil) {
        const auto delimiter = data[2].string_like();
        if (!delimiter) return std::nullopt;
        folder.delimiter = std::string(*delimiter);
    }
    const auto name = data[3].string_like();
    if (!name) return std::nullopt;
    folder.name = std::string(*name);
    return folder;
}

}  // namespace vrk::mail::imap
