// The texture index and its texel data read from files, as the level load reads them: the
// .pid through PidFile::Load, the .swp opened by path and read row by row with a seek per
// row. The input is split as for fuzz_pid_file (byte 0: how many 16-byte units of the rest
// are the .pid, the remainder is the .swp). Reading from the files must give exactly what
// reading the same bytes from memory gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fuzz_support.h"
#include "levelfiles/pid_file.h"

namespace {

const std::string& FolderPath() {
    static const ScratchFolder folder("grell_fuzz_pid_");
    return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size < 1)
        return 0;
    const size_t pidSize = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 16);
    const std::vector<uint8_t> pidBytes(data + 1, data + 1 + pidSize);
    std::vector<uint8_t> swpBytes(data + 1 + pidSize, data + size);
    const std::string pidPath = FolderPath() + "/level-130.pid";
    const std::string swpPath = FolderPath() + "/level-130.swp";
    CHECK(WriteTestFile(pidPath, pidBytes) && WriteTestFile(swpPath, swpBytes));

    PidFile fromFile, fromMemory;
    const bool loaded = fromFile.Load(pidPath);
    CHECK(loaded == fromMemory.LoadFromBytes(pidBytes, pidPath));
    if (!loaded)
        return 0;
    CHECK(fromFile.entries.size() == fromMemory.entries.size());
    CHECK(fromFile.paletteSizes == fromMemory.paletteSizes);
    CHECK(fromFile.OpenSwp(swpPath));
    if (!swpBytes.empty())
        CHECK(fromMemory.AdoptSwp(fmemopen(swpBytes.data(), swpBytes.size(), "rb")));

    const size_t count = std::min<size_t>(fromFile.entries.size(), 64);
    for (size_t i = 0; i < count; ++i) {
        const auto a = fromFile.LoadTexturePixels(static_cast<int32_t>(i), true);
        const auto b = fromMemory.LoadTexturePixels(static_cast<int32_t>(i), true);
        CHECK(a.has_value() == b.has_value() || swpBytes.empty());
        if (a && b)
            CHECK(a->rgba == b->rgba && a->normals == b->normals);
        if (a)
            CHECK(a->rgba.size() == 4 * static_cast<size_t>(a->width) * a->height);
    }
    return 0;
}
