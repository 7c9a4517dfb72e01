// The region list and value table of a level, from arbitrary bytes, through the scene build
// and the level info texts.
//
// Input: byte 0 picks the level name and the load options, bytes 1-2 the length of the
// value-table block, then that block, then the region block. The block file around them
// holds a few valid models of both geometry types, so entries that name them get built.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "platform/scripted_platform.h"
#include "scene/level_info_export.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

namespace {

const char* const kLevels[] = {"testscene", "be", "it", "sum", "demo", "jr", "elsewhere", ""};

// Symbols the entries can name (handles 16, 32, 48, ... in this order) and a few models.
void BaseBlocks(GrfBuilder& grf) {
    ModelBuilder models(grf);
    for (const char* name : {"$phys", "Fbarrier", "ocean", "rock", "Crate", "wolf_mesh"}) {
        models.Symbol(name);
    }
    models.AddType2("quad", Type2Quad());
    Type1Geometry tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    tri.corners = {{0, 1, 2}};
    tri.cornerNormals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    models.AddType1("wolf_mesh", tri);
    models.AddType2("decal", Type2Quad(), {{"none.bmp", "", ""}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScriptedPlatform platform;
    static ScopedPlatform scoped(platform);
    if (size < 3)
        return 0;
    const uint8_t options = data[0];
    const size_t valueLength = std::min<size_t>(size - 3, data[1] | (data[2] << 8));
    std::span<const uint8_t> values(data + 3, valueLength);
    std::span<const uint8_t> region(data + 3 + valueLength, size - 3 - valueLength);

    GrfBuilder builder;
    BaseBlocks(builder);
    builder.AddNamedBlock(9, ".valuetable", {values.begin(), values.end()});
    builder.AddNamedBlock(8, ".region", {region.begin(), region.end()});
    auto grf = std::make_unique<GrfFile>();
    if (!grf->LoadFromBytes(builder.Build()))
        return 0;

    CurrentLevelFiles().levelName = kLevels[options & 7];
    GetLoadOptions().loadNonVisible = (options & 8) != 0;
    GetLoadOptions().MaxTexDim = 32 << ((options >> 4) & 3);
    SetModelBlockFile(grf.get());
    BuildScene();
    const TextureUses uses = GatherTextureUses(GetPidFile());
    (void)RegionInfoText(*grf);
    (void)ModelsInfoText(*grf);
    (void)OtherInfoText(*grf, uses);
    (void)ValuesInfoText(GetValueTable());

    ResetSceneLists();
    ResetModelCache();
    ResetValueTable();
    ResetValueTree();
    ResetLevelState();
    platform.Reset();
    return 0;
}
