/*
 * Builds and splits the names that tie a shared box to its owner's account. Box addresses are
 * trimmed and lower-cased before they enter a key, role or login, so different spellings of one
 * box give the same name. Folder names and roles are kept exactly as given.
 */
#include "core/sync/shared_mailbox.hpp"

#include "core/text/unicode.hpp"

namespace vrk::sync {
namespace {

std::string normal_address(std::string_view address) { return text::to_lower(text::trim(address)); }

struct AddressParts {
    std::string local;
    std::string domain;
};

// Split at the last "@"; without one both parts are empty.
AddressParts split_address(const std::string& address) {
    // An address without "@" gives an empty local part, which shared_box_login uses as its sign of
    // a malformed address.
    const std::size_t at = address.rfind('@');
    if (at == std::string::npos) return {};
    return {address.substr(0, at), address.substr(at + 1)};
}

}  // namespace

std::string address_domain(std::string_view address) { return split_address(normal_address(address)).domain; }

std::string shared_folder_path(std::string_view box, std::string_view folder) {
    std::string key(kSharedFolderPrefix);
    key += normal_address(box);
    key += '/';
    key += folder;
    return key;
}

// Both slices point into the caller's key and must not outlive it. Later slashes stay in the
// folder: "@shared:box/a/b" gives "box" and "a/b".
std::optional<std::pair<std::string_view, std::string_view>> parse_shared_folder(std::string_view key) {
    if (!key.starts_with(kSharedFolderPrefix)) return std::nullopt;
    const std::string_view rest = key.substr(kSharedFolderPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return std::pair{rest.substr(0, slash), rest.substr(slash + 1)};
}

std::string shared_folder_key(std::string_view box, std::string_view role) {
    std::string key = "shared:" + normal_address(box);
    if (role != "inbox") {
        key += ':';
        key += role;
    }
    return key;
}

std::optional<std::string> shared_box_root(std::string_view path) {
    const std::size_t first = path.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = path.find('/', first + 1);
    // With only one slash, second is npos and substr returns the whole path: "a/b" stays "a/b",
    // while "a/b/c" is cut at index 3.
    return std::string(path.substr(0, second));
}

Result<std::string> shared_box_login(mail::MailProvider provider, std::string_view owner_login,
                                     std::string_view box) {
    // Returned before any parsing, so the address checks below apply to Yandex alone.
    if (provider != mail::MailProvider::Yandex) return std::string(owner_login);
    const AddressParts owner = split_address(normal_address(owner_login));
    const AddressParts shared = split_address(normal_address(box));
    if (owner.local.empty() || shared.local.empty()) return CoreError::imap("неверный адрес общего ящика");
    if (owner.domain != shared.domain) {
        return CoreError::imap("общий ящик должен быть в домене " + owner.domain);
    }
    // Owner "ann" and box "sales" in domain "d" give "d/ann/sales".
    return owner.domain + "/" + owner.local + "/" + shared.local;
}

}  // namespace vrk::sync
