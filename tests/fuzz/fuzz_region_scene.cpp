// The region list and value table of a level, from arbitrary bytes, through the scene build
// and the level info texts (the level is described in fuzz_level.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_level.h"
#include "fuzz_support.h"
#include "scene/level_info_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    std::unique_ptr<GrfFile> grf = fuzz_level::BuildFuzzLevel(data, size);
    if (grf) {
        // Every instance is in exactly the lists its category says.
        size_t terrain = 0;
        for (const auto& inst : Instances) {
            CHECK(inst->model != nullptr);
            terrain += inst->category == Category::Terrain;
        }
        size_t grouped = 0;
        for (const auto& [height, group] : TerrainGroups)
            grouped += group.size();
        CHECK(grouped == terrain);
        CHECK(ObjectList.size() + terrain == Instances.size());

        const TextureUses uses = GatherTextureUses(GetPidFile());
        (void)RegionInfoText(*grf);
        (void)ModelsInfoText(*grf);
        (void)OtherInfoText(*grf, uses);
        (void)ValuesInfoText(GetValueTable());
    }
    fuzz_level::ResetFuzzLevel();
    return 0;
}
