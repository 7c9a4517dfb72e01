/*
 * Follows a material from its names and diffuse pattern to a texture: TextureId hashes them into
 * an identifier, FindMaterialTexture looks that up in the index held by GetPidFile, and the
 * decoder fills the ModelMaterial from the entry found. The lookup happens while a model is
 * decoded, so each test fills the index with AddEntry before asking for the model. The index, load
 * options, caches and counters are process-wide; ModelTest resets them, and tests with several
 * cases also reset what would carry over between cases.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "levelfiles/texture.h"
#include "levelfiles/texture_id.h"
#include "model_test_env.h"

namespace {

// Diffuse values are passed and hashed as raw bit patterns, so 1.0f becomes 0x3F800000. Copying
// the bytes avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Adds an entry to the level's texture index; full-size entries go into the identifier map.
int32_t AddEntry(uint32_t id, int32_t side, uint32_t sizeTag = 0) {
    PidFile& pid = GetPidFile();
    PidEntry e;
    e.textureId = id;
    e.width = side;
    e.height = side;
    e.bitsPerPixel = 8;
    e.sizeTag = sizeTag;
    pid.entries.push_back(e);
    const int32_t index = static_cast<int32_t>(pid.entries.size()) - 1;
    // Reduced sizes share the identifier of the full-size entry, so mapping them as well would
    // replace the full-size index.
    if (sizeTag == 0)
        pid.idMap[id] = index;
    return index;
}

// Looks the entry up afresh on each call, since a reference kept across a later AddEntry could
// dangle when the list grows.
PidEntry& Entry(int32_t index) {
    return GetPidFile().entries[static_cast<size_t>(index)];
}

}  // namespace

TEST(TextureIdTest, IsTheCrc32OfTheNamesAndTheDiffusePattern) {
    // "abc", "" and 1.0: the bytes 61 62 63 00 00 80 3F.
    EXPECT_EQ(TextureId(kDefaultDiffuse, "abc", ""), 0xA6E68E95u);
    const uint8_t bytes[] = {0x61, 0x62, 0x63, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(Crc32(0, bytes, sizeof bytes), 0xA6E68E95u);
    // The two names are simply concatenated, upper case is lowered, backslashes become slashes.
    EXPECT_EQ(TextureId(kDefaultDiffuse, "ab", "c"), TextureId(kDefaultDiffuse, "abc", ""));
    EXPECT_EQ(TextureId(kDefaultDiffuse, "Tex\\Rock.TGA", "B"),
              TextureId(kDefaultDiffuse, "tex/rock.tga", "b"));
    EXPECT_NE(TextureId(kDefaultDiffuse, "abc", ""), TextureId(Bits(0.5f), "abc", ""));
    // In Latin-1 these two bytes are the upper and lower case of one letter. They must hash
    // differently, so lowering does not extend to them.
    EXPECT_NE(TextureId(kDefaultDiffuse, "\xC4", ""), TextureId(kDefaultDiffuse, "\xE4", ""));
}

TEST_F(ModelTest, TryDiffuseValuesReturnsTheFirstKnownIdentifierElseTheLast) {
    // Nothing is known yet, so the result is the identifier of the last value tried, 0.1.
    EXPECT_EQ(TryDiffuseValues("rock", "b"), TextureId(Bits(0.1f), "rock", "b"));
    AddEntry(TextureId(Bits(0.2f), "rock", "b"), 32);
    EXPECT_EQ(TryDiffuseValues("rock", "b"), TextureId(Bits(0.2f), "rock", "b"));
    AddEntry(TextureId(Bits(0.9f), "rock", "b"), 32);
    // Both 0.2 and 0.9 are known now and 0.9 wins although it was added later: the order of trial
    // decides, not the order in the index.
    EXPECT_EQ(TryDiffuseValues("rock", "b"), TextureId(Bits(0.9f), "rock", "b"));
}

TEST_F(ModelTest, FindMaterialTextureFollowsTheLookupChain) {
    const uint32_t d = Bits(0.7f);
    struct Case {
        const char* what;
        uint32_t id;            // the identifier the index holds
        bool transparent;       // that entry's transparency flag
        int32_t expectedIndex;  // 0: the entry, -1: none
        bool expectedAlpha;
    };
    const std::vector<Case> cases = {
        {"texture + bump at the object's Diffuse", TextureId(d, "T", "B"), true, 0, true},
        {"texture + opacity at the object's Diffuse", TextureId(d, "T", "O"), false, 0, false},
        {"texture + opacity, transparent", TextureId(d, "T", "O"), true, 0, true},
        {"texture + bump at a common Diffuse: never alpha", TextureId(Bits(1.2f), "T", "B"), true,
         0, false},
        {"texture + opacity at a common Diffuse: always alpha", TextureId(Bits(0.0f), "T", "O"),
         false, 0, true},
        {"nothing known", TextureId(d, "X", ""), false, -1, false},
    };
    for (const Case& c : cases) {
        // Starting each case from an empty index keeps an earlier case's identifier from matching
        // first.
        ResetPidFile();
        const int32_t index = AddEntry(c.id, 32);
        Entry(index).transparent = c.transparent ? 1 : 0;
        const MaterialTextureMatch m = FindMaterialTexture(d, "T", "B", "O");
        EXPECT_EQ(m.pidIndex, c.expectedIndex == 0 ? index : -1) << c.what;
        EXPECT_EQ(m.alpha, c.expectedAlpha) << c.what;
    }
    // With an empty texture name the chain stops after the two exact lookups.
    ResetPidFile();
    AddEntry(TextureId(Bits(1.0f), "", "B"), 32);
    // The entry was made with diffuse 1.0 while d is 0.7, so only a search through other diffuse
    // values could reach it, and an empty texture name rules that out. The next call passes 1.0
    // itself and matches exactly.
    EXPECT_EQ(FindMaterialTexture(d, "", "B", "O").pidIndex, -1);
    EXPECT_EQ(FindMaterialTexture(Bits(1.0f), "", "B", "O").pidIndex, 0);
}

TEST_F(ModelTest, TexturedMaterialTakesTheSharedTextureAndItsNames) {
    const int32_t rock = AddEntry(TextureId(kDefaultDiffuse, "rock.tga", "rock_b.tga"), 64);
    Entry(rock).transparent = 1;
    // This entry is hashed from the texture and opacity names. The second material has no bump
    // name, so its texture and bump lookup misses and the opacity lookup finds the entry.
    const int32_t wall = AddEntry(TextureId(kDefaultDiffuse, "wall.tga", "w_o.tga"), 32);
    Entry(wall).textureFlags = 0x02000000;  // an occlusion texture
    const int32_t other = AddEntry(TextureId(kDefaultDiffuse, "x.tga", "y"), 32);
    Entry(other).textureFlags = 0x02000001;  // not exactly the occlusion mark

    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    const Model* model = Decode(models.AddType2("m", g,
                                                {{"rock.tga", "rock_b.tga", ""},
                                                 {"wall.tga", "", "w_o.tga"},
                                                 {"x.tga", "y", ""},
                                                 {"missing.tga", "", ""}}));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->materials.size(), 4u);
    const ModelMaterial& a = model->materials[0];
    EXPECT_EQ(a.textured, 1);
    EXPECT_EQ(a.pidIndex, rock);
    // The material holds a plain pointer; the cache keeps the owning one, keyed by the position in
    // the index. The texture therefore has to stay cached as long as the material uses it.
    EXPECT_EQ(a.texture, GetTextureCache().at(rock).get());
    EXPECT_EQ(a.texture->alpha, 1);
    EXPECT_EQ(a.textureName, "rock.tga");
    EXPECT_EQ(a.bumpName, "rock_b.tga");
    EXPECT_EQ(a.opacityName, "");
    EXPECT_EQ(a.occlusion, 0);
    EXPECT_EQ(model->materials[1].occlusion, 1);
    EXPECT_EQ(model->materials[1].texture->alpha, 0);
    EXPECT_EQ(model->materials[2].textured, 1);
    EXPECT_EQ(model->materials[2].occlusion, 0);
    EXPECT_EQ(model->materials[3].textured, 0);
    EXPECT_EQ(model->materials[3].texture, nullptr);
    EXPECT_EQ(model->materials[3].pidIndex, -1);
    EXPECT_EQ(model->hasAlphaTexture, 1);
    // Counted in texels: the transparent 64 by 64 entry goes to the RGBA counter as 4096, and the
    // two opaque 32 by 32 entries go to the RGB counter as 2048. The missing texture adds nothing.
    EXPECT_EQ(gRawRGBATexMem.value, 64 * 64);
    EXPECT_EQ(gRawRGBTexMem.value, 2 * 32 * 32);
}

TEST_F(ModelTest, MaterialWithOneEmptyNameForAllThreeIsUntextured) {
    // Even though a texture carries the identifier of empty names.
    AddEntry(TextureId(kDefaultDiffuse, "", ""), 32);
    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    const Model* model = Decode(models.AddType2("m", g, {{"", "", ""}}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->materials[0].textured, 0);
    EXPECT_TRUE(GetTextureCache().empty());
}

TEST_F(ModelTest, BumpMapsAreLookedUpAgainAtTwiceTheDetail) {
    const uint32_t id = TextureId(kDefaultDiffuse, "bump.tga", "");
    const int32_t full = AddEntry(id, 256);
    // The two smaller entries repeat the identifier with a non-zero size tag, so the map names
    // only the 256 entry and the size limit has to select among the three.
    const int32_t half = AddEntry(id, 128, 128);
    const int32_t quarter = AddEntry(id, 64, 64);
    for (int32_t i : {full, half, quarter})
        Entry(i).bumpMap = 1;
    GetPidFile().TexDimLimit = 64;
    GetLoadOptions().MaxTexDim = 64;

    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    const uint32_t handle = models.AddType2("m", g, {{"bump.tga", "", ""}});

    // Bump maps off: the colour texture at the current limit, no bump texture.
    const Model* plain = Decode(handle);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->materials[0].pidIndex, quarter);
    EXPECT_EQ(plain->materials[0].bumped, 0);
    EXPECT_EQ(plain->hasBump, 0);

    struct Case {
        int32_t maxTexDim;
        int32_t expected;
    };
    // A bump map is looked up with the limit doubled: 64 becomes 128 and selects the half size,
    // 128 becomes 256 and selects the full size. At 256 the doubled limit exceeds every entry, so
    // the full size is used again.
    for (const Case& c : {Case{64, half}, Case{128, full}, Case{256, full}}) {
        // A cached model would be returned without regard to the new limits, so the caches are
        // emptied and the block file is set again before the next decode.
        ResetModelCache();
        ResetTextureCaches();
        SetModelBlockFile(grf.get());
        GetLoadOptions().loadBumpmaps = true;
        GetLoadOptions().MaxTexDim = c.maxTexDim;
        GetPidFile().TexDimLimit = c.maxTexDim;
        const Model* model = GetModel(handle, kDefaultDiffuse);
        ASSERT_NE(model, nullptr);
        const ModelMaterial& m = model->materials[0];
        EXPECT_EQ(m.pidIndex, c.expected) << c.maxTexDim;
        EXPECT_EQ(m.bumped, 1);
        // Bump textures live in a cache of their own, apart from the colour textures, though both
        // are keyed by the position in the index.
        EXPECT_EQ(m.bumpTexture, GetBumpTextureCache().at(c.expected).get());
        EXPECT_EQ(m.bumpTexture->alpha, 0);
        EXPECT_EQ(model->hasBump, 1);
        EXPECT_EQ(GetPidFile().TexDimLimit, c.maxTexDim) << "the limit is restored";
    }
}

TEST_F(ModelTest, TheModelOfTheFirstDecodeIsSharedWhateverTheDiffuse) {
    AddEntry(TextureId(kDefaultDiffuse, "a.tga", ""), 32);
    AddEntry(TextureId(Bits(0.25f), "a.tga", ""), 32);
    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    const uint32_t handle = models.AddType2("m", g, {{"a.tga", "", ""}});
    Model* first = Decode(handle, kDefaultDiffuse);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetModel(handle, Bits(0.25f)), first);
    // Index 0 is the entry for diffuse 1.0. The second call asked for 0.25, whose entry is index
    // 1, but models are cached by handle alone, so the materials of the first decode stay.
    EXPECT_EQ(first->materials[0].pidIndex, 0);
    EXPECT_EQ(ModelList().size(), 1u);
    EXPECT_EQ(gTotalTris.value, 1);  // decoded and counted once
}
