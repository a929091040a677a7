// Whether this machine has a GPU the engine can render with.
#pragma once

#include <string>

namespace norvane::shell {

// True when `dri_dir` holds a render node ("renderD…") this process can open
// for reading and writing. Without one the engine's GL is a software
// rasteriser: compositing then costs memory (every layer's tiles and the GL
// caches are ordinary process memory) and buys speed only where large layers
// move on their own (a canvas panned or zoomed).
bool has_gpu_render_node(const std::string& dri_dir = "/dev/dri");

}  // namespace norvane::shell
