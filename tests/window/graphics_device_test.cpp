// Which machines count as having a GPU for the page's drawing: a DRM render
// node or the NVIDIA device; a display-only card node or nothing does not.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/window/graphics_device.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

TEST(GraphicsDevice, RenderNodeOrNvidiaDeviceMeansAGpu) {
    struct Case {
        std::vector<std::string> files;  // below the device folder
        bool gpu;
    };
    const Case cases[] = {
        {{"dri/card0", "dri/renderD128"}, true},
        {{"dri/renderD129"}, true},
        {{"nvidia0", "nvidiactl"}, true},
        {{"dri/card0"}, false},  // a display without a render node (a virtual machine's frame buffer)
        {{"null", "zero"}, false},
    };
    for (const auto& c : cases) {
        test::TempDir dev;
        for (const auto& file : c.files) {
            std::filesystem::create_directories((dev.path() / file).parent_path());
            std::ofstream(dev.path() / file) << 'x';
        }
        EXPECT_EQ(platform::has_gpu_device(dev.path()), c.gpu) << c.files.front();
    }
    EXPECT_FALSE(platform::has_gpu_device("/nonexistent-device-folder"));
}

}  // namespace
}  // namespace vrk
