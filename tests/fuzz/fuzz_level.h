// A level made from fuzz input, shared by the targets that run the scene build and what comes
// after it (terrain heights, export). The block file holds a fixed set of valid models of
// both geometry types (a small one, an ocean, a large block, a terrain decal, an occluder)
// and takes its ".valuetable" and ".region" blocks from the input, so entries that name a
// model get built and everything else meets the checks of the build.
//
// Input: byte 0 picks the level name and the load options, bytes 1-2 the length of the
// value-table block, then that block, then the region block. WriteFuzzLevelSeed makes such
// an input from the two blocks (the seed writer uses it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "levelfiles/texture_id.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

namespace fuzz_level {

inline const char* const kLevels[] = {"testscene", "be", "it",        "sum",
                                      "demo",      "jr", "elsewhere", ""};
// Instance names the region entries can name: symbol handles 16, 32, ... in this order.
inline const char* const kInstanceNames[] = {"$phys",    "Fbarrier",  "ocean-01", "rock-00",
                                             "Crate-01", "wolf_mesh", "tocean"};

struct Models {
    uint32_t quad = 0, wolf = 0, decal = 0, ocean = 0, block = 0, occluder = 0;
};

inline Models BaseBlocks(GrfBuilder& grf) {
    ModelBuilder models(grf);
    for (const char* name : kInstanceNames)
        models.Symbol(name);
    Models m;
    m.quad = models.AddType2("quad", Type2Quad());
    Type1Geometry tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    tri.corners = {{0, 1, 2}};
    tri.cornerNormals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.wolf = models.AddType1("wolf_mesh", tri);
    m.decal = models.AddType2("decal", Type2Quad(), {{"grass.bmp", "", ""}});
    Type2Geometry sea = Type2Quad();
    for (Vec3& p : sea.positions)
        p = p * 300.0f;
    m.ocean = models.AddType2("ocean_surface", sea, {{"water.bmp", "", ""}});
    Type1Geometry box;
    box.positions = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 5}, {-20, 20, 5}};
    box.corners = {{0, 1, 2}, {0, 2, 3}};
    box.cornerNormals.assign(6, {0, 0, 1});
    m.block = models.AddType1("block", box);
    m.occluder = models.AddType2("occluder", Type2Quad(), {{"occlude.bmp", "", ""}});
    return m;
}

// The texture index beside the level: the decal's, the ocean's and the occluder's textures.
inline PidBuilder TextureIndex() {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{90, 160, 40}, {20, 60, 200}, {255, 255, 255}});
    const uint32_t one = 0x3F800000;
    b.AddEntry(PidBuilder::Entry(TextureId(one, "grass.bmp", ""), 8, 8, 8, pal),
               std::vector<uint16_t>(64, 1));
    PidEntry water = PidBuilder::Entry(TextureId(one, "water.bmp", ""), 4, 4, 8, pal);
    water.transparent = 1;
    b.AddEntry(water, {0, 1, 2, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 1, 0});
    PidEntry occluder = PidBuilder::Entry(TextureId(one, "occlude.bmp", ""), 4, 4, 8, pal);
    occluder.textureFlags = kOcclusionTextureFlag;
    b.AddEntry(occluder, std::vector<uint16_t>(16, 2));
    return b;
}

inline void LoadTextureIndex() {
    static const PidBuilder index = TextureIndex();
    static const std::vector<uint8_t> pid = index.PidBytes();
    static std::vector<uint8_t> swp = index.SwpBytes();
    PidFile& file = GetPidFile();
    file.LoadFromBytes(pid, "fuzz");  // closes the previous input's texel file
    file.AdoptSwp(fmemopen(swp.data(), swp.size(), "rb"));
}

// The block file's bytes without the two blocks from the input (built once).
inline const GrfBuilder& BaseFile() {
    static const GrfBuilder base = [] {
        GrfBuilder b;
        BaseBlocks(b);
        return b;
    }();
    return base;
}

// Builds the level and its scene from the input; nullptr when the input is too short.
inline std::unique_ptr<GrfFile> BuildFuzzLevel(const uint8_t* data, size_t size) {
    if (size < 3)
        return nullptr;
    const uint8_t options = data[0];
    const size_t valueLength = std::min<size_t>(size - 3, data[1] | (data[2] << 8));
    std::span<const uint8_t> values(data + 3, valueLength);
    std::span<const uint8_t> region(data + 3 + valueLength, size - 3 - valueLength);

    GrfBuilder builder = BaseFile();
    builder.AddNamedBlock(9, ".valuetable", {values.begin(), values.end()});
    builder.AddNamedBlock(8, ".region", {region.begin(), region.end()});
    auto grf = std::make_unique<GrfFile>();
    if (!grf->LoadFromBytes(builder.Build()))
        return nullptr;

    CurrentLevelFiles().levelName = kLevels[options & 7];
    GetLoadOptions().loadNonVisible = (options & 8) != 0;
    GetLoadOptions().loadBumpmaps = (options & 0x40) != 0;
    GetLoadOptions().MaxTexDim = 32 << ((options >> 4) & 3);
    LoadTextureIndex();
    SetModelBlockFile(grf.get());
    BuildScene();
    return grf;
}

// Forgets the scene and everything the build set, for the next input.
inline void ResetFuzzLevel() {
    ResetSceneLists();
    ResetModelCache();
    ResetTextureCaches();
    ResetPidFile();
    ResetValueTable();
    ResetValueTree();
    ResetLevelState();
    ResetStatCounters();
}

// An input of the format above from the two blocks.
inline std::vector<uint8_t> FuzzLevelInput(uint8_t options, const std::vector<uint8_t>& values,
                                           const std::vector<uint8_t>& region) {
    std::vector<uint8_t> out{options, static_cast<uint8_t>(values.size() & 0xFF),
                             static_cast<uint8_t>(values.size() >> 8)};
    out.insert(out.end(), values.begin(), values.end());
    out.insert(out.end(), region.begin(), region.end());
    return out;
}

}  // namespace fuzz_level
