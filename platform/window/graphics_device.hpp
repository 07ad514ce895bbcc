// Whether the machine has a GPU the toolkit's GL can draw with. Without one
// (virtual machines, remote and virtual X servers) GL is a software rasteriser
// and the page is drawn faster by the CPU without compositing.
#pragma once

#include <filesystem>

namespace vrk::platform {

// A DRM render node ("<dev>/dri/renderD…") or the NVIDIA driver's device
// ("<dev>/nvidia0"), which works without render nodes.
bool has_gpu_device(const std::filesystem::path& dev = "/dev");

}  // namespace vrk::platform
