/*
 * Checks what PrepareModelDrawFlags derives from a finished model: the clamp flag of each
 * material, from the texture coordinates of its faces, and the model-wide alpha and bump flags,
 * from its materials. The models are put together by hand in FlagModel, so neither a block file
 * nor the decoder is involved.
 */
#include "levelfiles/model_draw_flags.h"

#include <gtest/gtest.h>

#include "levelfiles/model.h"
#include "levelfiles/texture.h"

namespace {

// A model of one triangle per given material, its vertices at the given texture coordinates.
struct FlagModel {
    Model model;
    // Materials hold the addresses of these members, so a FlagModel has to stay in place while its
    // model is in use.
    Texture opaque{false};
    Texture seeThrough{true};

    void AddMaterial(bool textured, Texture* texture = nullptr) {
        ModelMaterial m;
        m.textured = textured ? 1 : 0;
        m.texture = texture;
        model.materials.push_back(m);
    }
    void AddFace(int32_t material, float u0, float v0, float u1 = 0.5f, float v1 = 0.5f) {
        const uint32_t base = static_cast<uint32_t>(model.vertices.size());
        // The third corner is fixed at 0.5, 0.5, inside the range, so only the coordinates passed
        // in can clear the flag.
        for (auto [u, v] : {std::pair{u0, v0}, std::pair{u1, v1}, std::pair{0.5f, 0.5f}}) {
            ModelVertex vertex;
            vertex.u = u;
            vertex.v = v;
            model.vertices.push_back(vertex);
        }
        model.faces.push_back({{base, base + 1, base + 2}, material});
    }
};

}  // namespace

TEST(ModelDrawFlagsTest, MaterialsClampOnlyWhenEveryCoordinateOfTheirFacesIsInRange) {
    struct Case {
        float u, v;
        bool clamps;
    };
    // The range is 0 to 1 with a small tolerance on both sides: 0.01 outside still clamps, 0.02
    // does not, and one coordinate out of range is enough.
    const Case cases[] = {
        {1.01f, 0.5f, true},   {-0.01f, 1.01f, true}, {1.02f, 0.5f, false},
        {0.5f, -0.02f, false}, {0.0f, 1.0f, true},    {-5.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        FlagModel f;
        f.AddMaterial(true, &f.opaque);
        f.AddFace(0, 0.0f, 0.0f);
        f.AddFace(0, 0.5f, 0.5f, c.u, c.v);  // the second face decides
        PrepareModelDrawFlags(f.model);
        EXPECT_EQ(f.model.materials[0].clamp, c.clamps ? 1 : 0) << c.u << ", " << c.v;
    }
}

TEST(ModelDrawFlagsTest, UnusedAndUntexturedMaterialsKeepClamp) {
    FlagModel f;
    f.AddMaterial(false);            // untextured: its faces never clear clamp
    f.AddMaterial(true, &f.opaque);  // used by no face
    f.AddMaterial(true, &f.opaque);  // repeats
    f.AddFace(0, 7.0f, -3.0f);
    f.AddFace(2, 2.0f, 0.0f);
    f.model.materials[1].clamp = 0;  // stale flags are recomputed
    PrepareModelDrawFlags(f.model);
    EXPECT_EQ(f.model.materials[0].clamp, 1);
    EXPECT_EQ(f.model.materials[1].clamp, 1);
    EXPECT_EQ(f.model.materials[2].clamp, 0);
}

TEST(ModelDrawFlagsTest, AlphaAndBumpFlags) {
    {
        FlagModel f;
        f.AddMaterial(true, &f.opaque);
        f.AddMaterial(false, &f.seeThrough);  // an alpha texture on an untextured material
        PrepareModelDrawFlags(f.model);
        EXPECT_EQ(f.model.hasAlphaTexture, 0);
        EXPECT_EQ(f.model.hasBump, 0);
    }
    {
        FlagModel f;
        f.AddMaterial(true, &f.opaque);
        f.AddMaterial(true, &f.seeThrough);
        // One bumped material out of two is enough to set the flag of the whole model.
        f.model.materials[0].bumped = 1;
        PrepareModelDrawFlags(f.model);
        EXPECT_EQ(f.model.hasAlphaTexture, 1);
        EXPECT_EQ(f.model.hasBump, 1);
    }
}
