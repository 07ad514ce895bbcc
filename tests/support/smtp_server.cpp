/*
 * Runs the Python SMTP script as a child and reads back the letters it leaves in a folder. The
 * constructor blocks until the script prints its port as the first line of its output, so a built
 * object has a port to connect to. Letters travel through the output folder alone, and
 * received_letters() can read them without the server object.
 */
#include "tests/support/smtp_server.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_sources.hpp"

namespace vrk::test {

namespace fs = std::filesystem;

SmtpServer::SmtpServer(const ServerCertificate& cert, const fs::path& out, std::string mode,
                       std::string login, std::string password, std::vector<std::string> extra) {
    const std::string script = (test_sources() / "transport" / "smtp_server.py").string();
    std::vector<std::string> args = {"/usr/bin/python3",
                                     script,
                                     "--mode",
                                     mode,
                                     "--cert",
                                     cert.cert_file.string(),
                                     "--key",
                                     cert.key_file.string(),
                                     "--out",
                                     out.string(),
                                     "--login",
                                     login,
                                     "--password",
                                     password};
    // The extra arguments go last, after the fixed ones.
    args.insert(args.end(), extra.begin(), extra.end());
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server must not outlive a test program that dies half-way.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        std::vector<char*> argv;
        // `args` is the constructor's own vector, so data() gives the writable pointers execv asks
        // for.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // Ends at the newline, or at the end of input if the script dies, which shows only because the
    // parent closed its writing end above. After this line the pipe has no reader.
    std::string line;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipe_fds[0]);
    if (line.empty()) throw std::runtime_error("the SMTP test server did not start");
    // A line "2525" gives port 2525; stoi throws if the line does not start with a number.
    port_ = static_cast<std::uint16_t>(std::stoi(line));
}

SmtpServer::~SmtpServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

// Throws if the folder does not exist; an empty one gives no letters.
std::vector<json::Value> received_letters(const fs::path& out) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified, so the paths are sorted as text. That matches the order of
    // arrival only if the names sort that way: "10.json" would come before "2.json".
    std::sort(files.begin(), files.end());
    std::vector<json::Value> letters;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        letters.push_back(json::Value::parse(text.str()));
    }
    return letters;
}

}  // namespace vrk::test
