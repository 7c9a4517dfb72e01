// The scene build followed by the terrain height build on levels made from fuzz input
// (fuzz_level.h): ground points, ocean surfaces, footprints, the flat ground outside the
// terrain objects' box and the interpolation. The field is smaller than the window's (the
// code works for any size) so the fuzzer can run many levels; whatever the level, every
// height of the finished field is a number and not negative. Read back at an object's place,
// a height over the field lies between the lowest and highest samples (bilinear weights);
// past the upper edges the last slope continues, so there it need only be a number. Normals
// are numbers pointing up. All of this as long as the heights stay within float range: a
// level that places objects at 1e38 gets what float arithmetic gives.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_level.h"
#include "fuzz_support.h"
#include "render/terrain/terrain_height.h"

namespace {

constexpr int32_t kSide = 64;

void SmallField(float originX, float originY) {
    TerrainHeightField& field = GetTerrainHeightField();
    field = TerrainHeightField{};
    field.columns = kSide;
    field.rows = kSide;
    field.samples.assign(static_cast<size_t>(kSide) * kSide, 0.0f);
    field.originX = originX;
    field.originY = originY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    std::unique_ptr<GrfFile> grf = fuzz_level::BuildFuzzLevel(data, size);
    if (grf) {
        // Centred where the first object stands, as the load centres it on the camera.
        const Vec3 centre = Instances.empty() ? Vec3{} : Instances.front()->position;
        const float ox = std::isfinite(centre.x) ? std::trunc(centre.x) - 1024.0f : -1024.0f;
        const float oy = std::isfinite(centre.y) ? std::trunc(centre.y) - 1024.0f : -1024.0f;
        SmallField(ox, oy);
        BuildTerrainHeights();
        const TerrainHeightField& field = GetTerrainHeightField();
        CHECK(field.Allocated() && field.columns == kSide);
        bool moderate = true;
        float lowest = field.samples.front();
        float highest = lowest;
        for (float h : field.samples) {
            CHECK(!std::isnan(h) && h >= 0.0f);
            moderate &= h < 1e30f;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        for (const auto& inst : Instances) {
            if (!moderate)
                break;
            const float x = inst->position.x;
            const float y = inst->position.y;
            const float h = TerrainHeight(x, y);
            CHECK(std::isfinite(h));
            const bool overField = !(TerrainGridX(field, x) > static_cast<float>(kSide - 1)) &&
                                   !(TerrainGridY(field, y) > static_cast<float>(kSide - 1));
            if (overField) {
                // A little slack for the rounding of the weighted sum.
                const float slack = 1e-5f * std::max(1.0f, highest);
                CHECK(h >= lowest * field.heightScale - slack &&
                      h <= highest * field.heightScale + slack);
            }
            const Vec3 n = TerrainNormal(inst->position.x, inst->position.y);
            CHECK(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && n.z > 0.0f);
        }
        ResetTerrainHeightField();
    }
    fuzz_level::ResetFuzzLevel();
    return 0;
}
