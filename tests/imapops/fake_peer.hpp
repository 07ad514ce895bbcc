// The trusted test CA and server certificate the scripted fake serves with,
// made once for this program, and the pieces of the scripts these tests
// write: the greeting and sign-in, responses with literals.
#pragma once

#include <string>
#include <vector>

#include "tests/imap/fake_imap_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

const ServerCertificate& fake_certificate();

// "* OK [CAPABILITY …] ready", then LOGIN of the login with "secret" answered OK.
// The capabilities are those the fake claims after the greeting.
std::vector<ScriptStep> signed_in(const std::string& capabilities = "IMAP4rev1 LITERAL+ UIDPLUS MOVE",
                                  const std::string& login = "anna@example.org");

// The script joined: the sign-in, then the steps.
std::vector<ScriptStep> after_sign_in(std::vector<ScriptStep> steps,
                                      const std::string& capabilities = "IMAP4rev1 LITERAL+ UIDPLUS MOVE",
                                      const std::string& login = "anna@example.org");

// A response carrying a literal as the fake sends it, a line at a time: the
// head with "{size}", the literal's lines, and the tail right after the literal.
std::vector<ScriptStep> literal_response(const std::string& head, const std::string& literal,
                                         const std::string& tail = ")");

std::vector<ScriptStep> joined(std::vector<std::vector<ScriptStep>> parts);

}  // namespace vrk::test
