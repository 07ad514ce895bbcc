// The managed state of search by meaning: where the embedding model lives and
// comes from, and the two one-at-a-time guards (preparing the model, building
// the index). The loaded model itself is in AppState, where every search finds
// it; the download and the index builder are next door; the vectors are the store's.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/semantic/embedding_model.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::semantic {

// The setting that keeps search by meaning on from one run to the next, and
// the one value that means on.
inline constexpr std::string_view kSwitchSetting = "semantic_on";
inline constexpr std::string_view kSwitchedOn = "1";
inline bool switched_on(const std::optional<std::string>& stored) { return stored && *stored == kSwitchedOn; }

// The model's files are fetched from here, each by its own name.
inline constexpr std::string_view kModelSource = "https://huggingface.co/intfloat/multilingual-e5-small/resolve/main/";

class SemanticIndex {
public:
    static constexpr std::string_view kManagedAs = "semantic";

    explicit SemanticIndex(std::filesystem::path data_folder, std::string source = std::string(kModelSource),
                           std::shared_ptr<time::WaitClock> clock = time::steady_clock())
        : data_folder_(std::move(data_folder)), source_(std::move(source)), clock_(std::move(clock)) {}

    const std::filesystem::path& data_folder() const { return data_folder_; }
    const std::string& source() const { return source_; }
    time::WaitClock& clock() const { return *clock_; }

    // Whether every file of the model is in its folder.
    bool downloaded() const { return !first_missing_model_file(data_folder_); }

    // One preparation (download and load) at a time: false when one runs.
    bool begin_preparing() { return !preparing_.exchange(true); }
    void end_preparing() { preparing_ = false; }
    // The index builder runs once per run: true only for the first caller.
    bool begin_building() { return !building_.exchange(true); }

private:
    std::filesystem::path data_folder_;
    std::string source_;
    std::shared_ptr<time::WaitClock> clock_;
    std::atomic<bool> preparing_{false};
    std::atomic<bool> building_{false};
};

}  // namespace vrk::semantic
