// A small program built twice with two versions, standing in for the
// application in tests of the restart that installs an update. It prints its
// version, then, as asked:
//   --restart <archive>  leaves the archive pending as a downloaded update and
//                        serves the restart command, whose install replaces
//                        this executable and starts the new one with no
//                        argument (which prints its own version);
//   --stage <archive>    writes the new executable beside this one, says
//                        "staged" and waits for its input to end, so that a
//                        test can kill it between writing and renaming.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/shell/app_handle.hpp"
#include "app/updater/app_updates.hpp"
#include "app/updater/executable_swap.hpp"
#include "app/updater/release_archive.hpp"

namespace {

using namespace vrk;

class ProbeShell final : public shell::WindowShell {
public:
    explicit ProbeShell(std::string self) : self_(std::move(self)) {}
    void deliver(std::string_view, std::string_view) override {}
    void restart() override {}
    std::optional<std::string> install_update(const shell::DownloadedUpdate& update) override {
        return updater::install_and_start(update, {self_}, [] { std::cout << "exit clean-up" << std::endl; });
    }
    std::optional<std::string> open_link(const std::string&) override { return std::nullopt; }
    std::optional<std::string> notify(const std::string&, const std::string&) override { return std::nullopt; }

private:
    std::string self_;
};

std::vector<std::uint8_t> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << VRK_PROBE_VERSION << std::endl;
    if (argc < 3) return 0;
    const std::string mode = argv[1];
    auto archive = read_bytes(argv[2]);
    const auto self = updater::own_executable();
    if (!self) return 2;

    if (mode == "--stage") {
        auto program = updater::executable_from_archive(archive, self->filename().string());
        if (!program) return 3;
        if (auto failure = updater::stage_executable(*program, *self)) {
            std::cout << *failure << std::endl;
            return 4;
        }
        std::cout << "staged" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }

    shell::pending_update().put(shell::DownloadedUpdate{.version = "new", .package = std::move(archive)});
    shell::Runtime runtime(shell::RuntimeOptions{.workers = 1, .blocking_threads = 1});
    shell::ManagedStates managed;
    ProbeShell window(self->string());
    shell::AppHandle app(runtime, managed, window);
    const auto table = commands::application_commands();
    commands::serve_call(table, commands::CommandCall{
                                    .name = "app_restart",
                                    .args = json::Value::object(),
                                    .reply = commands::CommandReply([](commands::Answer answer) {
                                        std::cout << "answer " << answer.json << std::endl;
                                    }),
                                    .app = &app,
                                });
    return 5;
}
