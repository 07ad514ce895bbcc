/*
 * Supplies what a scripted fake server needs: a certificate that the client's TLS accepts, and
 * builders for the lines to send and expect. The builders return plain step lists, so a sign-in, a
 * response with a literal and a test's own steps can be chained into one script.
 */
#include "tests/imapops/fake_peer.hpp"

#include <stdexcept>

#include "core/net/trust_roots.hpp"

namespace vrk::test {

const ServerCertificate& fake_certificate() {
    // The statics are built in this order because each needs the one before it; the CA is trusted
    // before its certificate is handed out.
    static TempDir folder;
    static TestCa ca(folder.path(), "Imapops Fake CA", "imapops-fake");
    static ServerCertificate certificate = [] {
        if (!net::add_test_trust_anchor(ca.ca_pem())) throw std::runtime_error("the fake's CA cannot be trusted");
        return ca.issue_server("imapops-fake");
    }();
    return certificate;
}

std::vector<ScriptStep> signed_in(const std::string& capabilities, const std::string& login) {
    return {ScriptStep::send("* OK [CAPABILITY " + capabilities + "] ready"),
            ScriptStep::expect("a1 LOGIN \"" + login + "\" \"secret\""), ScriptStep::send("a1 OK signed in")};
}

std::vector<ScriptStep> after_sign_in(std::vector<ScriptStep> steps, const std::string& capabilities,
                                      const std::string& login) {
    auto script = signed_in(capabilities, login);
    script.insert(script.end(), steps.begin(), steps.end());
    return script;
}

std::vector<ScriptStep> literal_response(const std::string& head, const std::string& literal, const std::string& tail) {
    // The announced size counts the line breaks inside the literal, though each line is sent as
    // its own step: "A\r\nB" with the tail ")" gives {4}, then "A", then "B)".
    std::vector<ScriptStep> steps{ScriptStep::send(head + " {" + std::to_string(literal.size()) + "}")};
    std::size_t at = 0;
    for (std::size_t end; (end = literal.find("\r\n", at)) != std::string::npos; at = end + 2)
        steps.push_back(ScriptStep::send(literal.substr(at, end - at)));
    steps.push_back(ScriptStep::send(literal.substr(at) + tail));
    return steps;
}

std::vector<ScriptStep> joined(std::vector<std::vector<ScriptStep>> parts) {
    std::vector<ScriptStep> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace vrk::test
