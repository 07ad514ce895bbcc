/*
 * Turns a counted folder row into its display form and writes that as JSON; only the name is
 * converted, while role and both counts pass through unchanged.
 */
#include "core/mail/accounts/folder_stat.hpp"

#include "core/json/writer.hpp"
#include "core/mail/imap/folder_name.hpp"

namespace vrk::mail {

FolderStat folder_stat(const FolderCount& row) {
    return FolderStat{row.role, imap_utf7_decode(row.name), row.count, row.remote_total};
}

void write_json(json::Writer& w, const FolderStat& stat) {
    w.begin_object()
        .field("role", stat.role)
        .field("name", stat.name)
        .field("stored", stat.stored)
        .field("remote", stat.remote)
        .end_object();
}

}  // namespace vrk::mail
