// Letters made up for the download benchmarks: an inbox as a manager has it,
// mostly short notes, some newsletters, some attachments and a few large
// files, the same on every run. Not for tests that look at what a letter says.
#pragma once

#include <cstddef>
#include <random>
#include <string>

#include "tests/support/dovecot.hpp"

namespace vrk::test {

// Letter `index` of a generated mailbox. `random` draws its size and the bytes
// of its attachment, so letters made in order from one seed never change.
std::string generated_letter(std::size_t index, std::mt19937& random);

// Puts `count` generated letters (seed 42) into the INBOX of the user on the
// server, 100 to a MULTIAPPEND, after making this process trust the server's
// test CA; answers the bytes appended. Throws std::runtime_error when the
// server cannot be reached or refuses.
std::size_t fill_inbox(const DovecotServer& server, const std::string& login, const std::string& password,
                       std::size_t count);

}  // namespace vrk::test
