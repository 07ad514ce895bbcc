// The answer of a synchronisation: of one folder, of one shared box or of a
// whole mailbox run. Each of them says in its own header how it fills the
// fields; nothing here decides anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::sync {

struct FolderSyncResult {
    std::vector<std::string> notes;  // Russian sentences for the user
    std::uint64_t fetched = 0;       // letters fetched and parsed
    std::uint64_t stored = 0;        // letters newly stored
    std::uint64_t alerts_raised = 0;
    bool stopped = false;  // gave way to a newer synchronisation of the mailbox
};

}  // namespace vrk::sync
