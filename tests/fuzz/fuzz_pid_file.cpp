// Feeds arbitrary bytes to the texture index and the texel decoder. The input is split in
// two: the first byte says how many 16-byte units of the rest are the .pid file, the
// remainder is the .swp file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "levelfiles/pid_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size < 1)
        return 0;
    const size_t pidSize = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 16);
    std::span<const uint8_t> pidBytes(data + 1, pidSize);
    std::vector<uint8_t> swpBytes(data + 1 + pidSize, data + size);

    PidFile pid;
    if (!pid.LoadFromBytes(pidBytes, "fuzz"))
        return 0;
    if (!swpBytes.empty()) {
        std::FILE* f = fmemopen(swpBytes.data(), swpBytes.size(), "rb");
        if (f)
            pid.AdoptSwp(f);
    }
    const size_t count = std::min<size_t>(pid.entries.size(), 64);
    for (int32_t limit : {32, 64, 256}) {
        pid.TexDimLimit = limit;
        for (size_t i = 0; i < count; ++i) {
            // An identifier held only by reduced copies is not found; anything found is an
            // entry of that identifier.
            const uint32_t id = pid.entries[i].textureId;
            const int32_t found = pid.FindTexture(id);
            if (found < -1 || found >= static_cast<int32_t>(pid.entries.size()))
                __builtin_trap();
            if (found >= 0 && pid.entries[found].textureId != id)
                __builtin_trap();
        }
    }
    for (size_t i = 0; i < count; ++i) {
        auto pixels = pid.LoadTexturePixels(static_cast<int32_t>(i), true);
        if (pixels && pixels->rgba.size() != 4 * static_cast<size_t>(pixels->width) *
                                                 static_cast<size_t>(pixels->height)) {
            __builtin_trap();
        }
    }
    return 0;
}
