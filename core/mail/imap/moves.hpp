// Writing letters between folders: moving (or copying and deleting) letters by
// UID on an open session, and filing the copy of a sent letter in Sent unless
// the server filed it there itself. Sending and the store's bookkeeping of
// moves are other code's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::mail {

// Moves the letters from `source` to `target`: UID MOVE where the server takes
// it, else UID COPY, \Deleted and UID EXPUNGE of exactly these UIDs. Without
// UIDPLUS the letters cannot be expunged alone, so nothing is copied and the
// call fails: the caller keeps its marks and the letters stay where they were.
// Long selections go as several commands. Leaves the source folder selected.
boost::asio::awaitable<Status> move_or_copy(ImapSession& session, std::string source, std::vector<std::uint32_t> uids,
                                            std::string target);

// The text of a move the server cannot do without touching other letters.
inline constexpr std::string_view kMoveUnsupportedText =
    "сервер не умеет ни перемещать письма (MOVE), ни удалять их по одному (UIDPLUS) — письма остались на месте";

// Deletes the letters for good: SELECT, then \Deleted and UID EXPUNGE of
// exactly these UIDs, in chunks. Without UIDPLUS nothing is touched (plain
// EXPUNGE would take letters other clients marked \Deleted); every refusal
// fails the call, so that the caller never forgets letters the server kept.
boost::asio::awaitable<Status> purge_letters(ImapSession& session, std::string folder,
                                             std::vector<std::uint32_t> uids);

inline constexpr std::string_view kPurgeUnsupportedText =
    "сервер не умеет удалять письма по одному (UIDPLUS) — письма остались на месте";

// Empties the mailbox's trash folder on an open session: SELECT; when it holds
// letters, STORE 1:* +FLAGS.SILENT (\Deleted) and EXPUNGE. A refusal of either
// fails the call. No trash folder: "на сервере нет папки «Корзина»" (IMAP kind).
boost::asio::awaitable<Status> empty_trash_folder(ImapSession& session);

inline constexpr std::string_view kNoTrashText = "на сервере нет папки «Корзина»";

// The shared box a letter was sent from: its address and its root path on the owner's connection.
struct SharedBoxSender {
    std::string address;
    std::string root;
};

// Files a sent letter in the Sent folder, marked read, after a pause of 3 s
// (servers that file sent mail themselves need a moment). Nothing is appended
// when the folder already holds a letter with this Message-ID, or when the
// mailbox has no Sent folder. Opens and logs out its own session.
boost::asio::awaitable<Status> append_to_sent(std::string address, MailProvider provider, ImapAuth auth,
                                              std::string letter, std::string message_id,
                                              std::optional<SharedBoxSender> shared_box,
                                              ImapPace pace = {});

}  // namespace vrk::mail
