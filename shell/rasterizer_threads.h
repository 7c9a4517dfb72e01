// How many threads Mesa's software rasterizer draws the window with. The driver reads
// LP_NUM_THREADS once, when it starts, and by default takes one thread a core. Past about
// eight the window's frames get no faster, while every texture upload with driver-built
// mipmaps and every bake's copy waits for all the threads to take their share and hand it
// back: on many cores the level's first view (and the textures uploaded in the frames after
// it) takes a good part longer. Other drivers ignore the variable.
#pragma once

#include <cstdlib>
#include <string>
#include <thread>

constexpr unsigned kMaxRasterizerThreads = 8;

// Before any GL context exists: caps the count at kMaxRasterizerThreads, unless the user
// has set it or the driver's own count (one a core) is no larger.
inline void CapRasterizerThreads() {
    if (std::thread::hardware_concurrency() > kMaxRasterizerThreads)
        setenv("LP_NUM_THREADS", std::to_string(kMaxRasterizerThreads).c_str(),
               /*overwrite=*/0);
}
