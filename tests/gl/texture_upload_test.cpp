// Runs texture uploads in an offscreen GL context and asks GL itself what was stored: internal
// format, mipmap chain, filters and bytes. The plain upload tests set switches in the shared GL
// caps, upload, then query the texture that the upload leaves bound. The material tests first
// write a small level to a temporary folder and load it into the global level file, from which the
// colour and normal textures are made. The closing tests cover the offscreen context itself, and a
// context made on another thread that becomes current here when it is first asked for.
#define GL_GLEXT_PROTOTYPES 1
#include "gl/texture_upload.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pid_builder.h"
#include "gl/gl_caps.h"
#include "gl/headless_gl.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_cache.h"

namespace {

namespace fs = std::filesystem;

// Reads the texture bound at the time of the call. A query that GL rejects leaves v untouched, so
// -1 comes back, which no real size can be.
GLint LevelParam(int level, GLenum name) {
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
    return v;
}

GLint TexParam(GLenum name) {
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

// The number of mipmap levels defined on the bound texture (level k exists while its width is
// not 0).
int DefinedLevels() {
    int levels = 0;
    // A width of 64 gives levels 0 to 6 (64 down to 1) and level 7 reads 0, so the result is 7. A
    // rejected query reads -1 and ends the loop too, and the cap of 16 bounds it in any case.
    while (levels < 16 && LevelParam(levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    return levels;
}

class UploadTest : public ::testing::Test {
protected:
    // The context was made with the fixture object, before this runs. It has to be current before
    // the first GL call below.
    void SetUp() override {
        ASSERT_TRUE(gl_.Ok()) << gl_.Error();
        ASSERT_TRUE(gl_.MakeCurrent());
        ResetGlCaps();
        // Drains errors raised while the context was set up, so that the check in TearDown speaks
        // for the test body.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // A GL error still pending from the test body fails the test here, even if each value it
    // compared was right. Resetting the caps keeps one test's switches from reaching the next.
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ResetGlCaps();
    }
    HeadlessGl gl_{16, 16};
};

// The table treats the side by its magnitude: -64 passes because 64 has a single bit set, and -3
// fails as 3 does. INT32_MIN has the magnitude 2^31, one bit past the range, and 0 has no bit at
// all.
TEST_F(UploadTest, PowerOfTwoSidesCountOnlyBitsZeroToThirty) {
    struct Case {
        int32_t side;
        bool expected;
    } cases[] = {{1, true},   {2, true},          {64, true},         {1 << 30, true},
                 {-64, true}, {0, false},         {3, false},         {48, false},
                 {-3, false}, {INT32_MIN, false}, {0x7FFFFFFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPowerOfTwoSide(c.side), c.expected) << c.side;
}

// One upload: its size, its alpha flag and two caps switches, followed by the outcome expected of
// them.
struct PathCase {
    const char* what;
    int32_t w, h;
    bool alpha;
    bool autoMipmaps;
    // A permission, not a result: the 48x48 case has it on and still expects an uncompressed
    // texture.
    bool compression;
    bool driverMipmaps;  // expected: the driver generates the mipmaps from level 0
    bool compressed;     // expected: level 0 is stored compressed
};

// The driver's mipmaps are expected only when the switch is on, the texture is opaque and both
// sides are powers of two. Each remaining case breaks one of these conditions; 64x48 does so by
// its height alone. Compression counts only on the driver's path.
TEST_F(UploadTest, EachCaseTakesItsInternalFormatAndMipmapPath) {
    // Without this extension GL_GENERATE_MIPMAP_SGIS is not a valid name to query, and the checks
    // below would raise GL errors.
    ASSERT_TRUE(HeadlessGl::HasExtension("GL_SGIS_generate_mipmap"));
    const bool canCompress = HeadlessGl::HasExtension("GL_ARB_texture_compression");
    const PathCase cases[] = {
        {"64x32 opaque, auto mipmaps", 64, 32, false, true, false, true, false},
        {"64x32 opaque, auto mipmaps, compressed", 64, 32, false, true, true, true, true},
        {"48x48 opaque, compressed", 48, 48, false, true, true, false, false},
        {"64x64 with alpha, compressed", 64, 64, true, true, true, false, false},
        {"64x64 opaque, no auto mipmaps", 64, 64, false, false, true, false, false},
        {"64x48 opaque", 64, 48, false, true, false, false, false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips just the case that must end up compressed. Cases with the switch on but an
        // uncompressed result expected run on any driver.
        if (c.compressed && !canCompress)
            continue;
        GetGlCaps().autoMipmaps = c.autoMipmaps;
        GetGlCaps().useTexCompression = c.compression;
        // The alpha bytes are 0x40 as well, so an opaque texture receives partly transparent input
        // and its format has to drop it.
        std::vector<uint8_t> pixels(4 * c.w * c.h, 0x40);
        Texture t(c.alpha);
        UploadTexture(t, c.w, c.h, pixels.data());
        ASSERT_NE(t.glName, 0u);
        // The queries below act on whichever texture is bound, so they describe t only if the
        // upload left it bound.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), t.glName);
        EXPECT_EQ(TexParam(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        // This filter needs a complete mipmap chain. With a level missing the texture would be
        // incomplete, and GL would draw as if texturing were off.
        EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);

        const GLint format = LevelParam(0, GL_TEXTURE_INTERNAL_FORMAT);
        const int levels = DefinedLevels();
        if (c.driverMipmaps) {
            EXPECT_EQ(TexParam(GL_GENERATE_MIPMAP_SGIS), GL_TRUE);
            EXPECT_EQ(LevelParam(0, GL_TEXTURE_WIDTH), c.w);
            EXPECT_EQ(LevelParam(0, GL_TEXTURE_HEIGHT), c.h);
            EXPECT_EQ(LevelParam(0, GL_TEXTURE_ALPHA_SIZE), 0);  // alpha is dropped
            if (c.compressed) {
                // The exact format is not compared here, which leaves the driver free in its
                // choice of compressed format.
                EXPECT_EQ(LevelParam(0, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE);
            } else {
                EXPECT_EQ(format, GL_RGB5);
                EXPECT_EQ(LevelParam(0, GL_TEXTURE_COMPRESSED_ARB), GL_FALSE);
            }
        } else {
            // The software builder: four components, uncompressed, sides made powers of two.
            EXPECT_EQ(TexParam(GL_GENERATE_MIPMAP_SGIS), GL_FALSE);
            // The old form of internal format, a plain component count, is expected back from the
            // query as the number 4 and not as GL_RGBA.
            EXPECT_EQ(format, 4) << "internal format " << format;
            EXPECT_EQ(LevelParam(0, GL_TEXTURE_COMPRESSED_ARB), GL_FALSE);
            // The direction of rounding is left open: a side of 48 may become 32 or 64.
            EXPECT_TRUE(IsPowerOfTwoSide(LevelParam(0, GL_TEXTURE_WIDTH)));
            EXPECT_TRUE(IsPowerOfTwoSide(LevelParam(0, GL_TEXTURE_HEIGHT)));
            EXPECT_GT(LevelParam(0, GL_TEXTURE_ALPHA_SIZE), 0);
        }
        // Both paths end with the full chain down to 1 × 1.
        EXPECT_GE(levels, 2);
        // For 64x32 the chain is 64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1. The height reaches 1 a
        // level early and stays there, so both sides are checked on the last level.
        EXPECT_EQ(LevelParam(levels - 1, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(LevelParam(levels - 1, GL_TEXTURE_HEIGHT), 1);
    }
}

TEST_F(UploadTest, DestroyingATextureDeletesItsGlTexture) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    GLuint name = 0;
    {
        Texture t(false);
        UploadTexture(t, 4, 4, pixels.data());
        // Copied out because t is gone when the name is asked about again.
        name = t.glName;
        // GL counts a name as a texture only once it has been bound, so this also shows that the
        // upload did more than reserve a name.
        ASSERT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));
}

// Adds a level on disk to the GL context. The level file, texture caches and counters are global,
// so they are cleared before each test.
class MaterialUploadTest : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        ResetPidFile();
        ResetTextureCaches();
        ResetStatCounters();
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("grell_upload_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // The base comes last, so the caches are emptied while the context is current and a GL error
    // raised by that still fails the test. The level file is reset before its folder is removed.
    void TearDown() override {
        ResetTextureCaches();
        ResetPidFile();
        fs::remove_all(dir_);
        UploadTest::TearDown();
    }
    void LoadLevel(const PidBuilder& b) {
        const std::string pid = (dir_ / "l.pid").string();
        const std::string swp = (dir_ / "l.swp").string();
        ASSERT_TRUE(b.Write(pid, swp));
        ASSERT_TRUE(GetPidFile().Load(pid));
        ASSERT_TRUE(GetPidFile().OpenSwp(swp));
    }
    // Level 0 of a texture, read back as RGBA bytes.
    static std::vector<uint8_t> Level0(GLuint name, int w, int h) {
        // glGetTexImage writes the whole level whatever w and h say, so they must be the level's
        // real size or the buffer is overrun.
        std::vector<uint8_t> out(4 * w * h);
        glBindTexture(GL_TEXTURE_2D, name);
        // Keeps the rows tightly packed whatever alignment was set before.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    fs::path dir_;
};

TEST_F(MaterialUploadTest, BumpedMaterialUploadsNormalsAndColoursOnce) {
    PidBuilder b;
    std::vector<PidBuilder::Rgb> colours(8);
    // Red steps by 30 from 0 to 210, so the red byte of a pixel tells which palette colour it came
    // from.
    for (int i = 0; i < 8; ++i)
        colours[i] = {static_cast<uint8_t>(30 * i), 7, 9};
    const int32_t pal = b.AddPalette(colours);
    std::vector<uint16_t> texels;
    // Sixteen texels for a 4x4 entry. The first argument repeats after eight, but the others go on
    // to 60 and 15, so no two texels are built alike.
    for (int i = 0; i < 16; ++i)
        texels.push_back(PidBuilder::Texel16(i % 8, i * 4, i));
    b.AddEntry(PidBuilder::Entry(0x99, 4, 4, 16, pal), texels, 4);
    LoadLevel(b);
    // Expected pixels, decoded without GL.
    auto expected = GetPidFile().LoadTexturePixels(0, true);
    ASSERT_TRUE(expected);
    // 4 x 4 texels with four bytes each.
    ASSERT_EQ(expected->normals.size(), 64u);

    ModelMaterial m;
    m.textured = 1;
    m.bumped = 1;
    m.pidIndex = 0;
    m.texture = TextureFor(0, false, "stone");
    m.bumpTexture = BumpTextureFor(0);
    LoadMaterialTextures(m);
    ASSERT_EQ(m.textured, 1);
    ASSERT_EQ(m.bumped, 1);
    ASSERT_NE(m.texture->glName, 0u);
    ASSERT_NE(m.bumpTexture->glName, 0u);
    EXPECT_NE(m.texture->glName, m.bumpTexture->glName);
    // An exact match needs full eight-bit channels: held in five bits, a red of 30 could come back
    // as 33.
    EXPECT_EQ(Level0(m.texture->glName, 4, 4), expected->rgba);
    // The normal map goes through the software builder with four components: exact bytes.
    EXPECT_EQ(Level0(m.bumpTexture->glName, 4, 4), expected->normals);

    // A second material on the same entry shares the records and uploads nothing.
    const GLuint colourName = m.texture->glName;
    const GLuint bumpName = m.bumpTexture->glName;
    ModelMaterial other = m;
    // Another flag and another name, yet the same entry: the checks below expect the record
    // already uploaded.
    other.texture = TextureFor(0, true, "stone again");
    other.bumpTexture = BumpTextureFor(0);
    LoadMaterialTextures(other);
    EXPECT_EQ(other.texture->glName, colourName);
    EXPECT_EQ(other.bumpTexture->glName, bumpName);
    GLuint next = 0;
    glGenTextures(1, &next);
    // Relies on the driver handing out names in sequence: with 1 and 2 in use the next is 3, and a
    // hidden upload would have pushed it higher.
    EXPECT_EQ(next, std::max(colourName, bumpName) + 1) << "no texture name was made meanwhile";
    glDeleteTextures(1, &next);
}

TEST_F(MaterialUploadTest, EightBitBumpEntryGetsAFlatNormalMap) {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{200, 100, 50}});
    b.AddEntry(PidBuilder::Entry(0x77, 2, 2, 8, pal), {0, 0, 0, 0});
    LoadLevel(b);
    ModelMaterial m;
    m.textured = 1;
    m.bumped = 1;
    m.pidIndex = 0;
    m.texture = TextureFor(0, false, "flat");
    m.bumpTexture = BumpTextureFor(0);
    LoadMaterialTextures(m);
    ASSERT_NE(m.bumpTexture->glName, 0u);
    // A normal pointing straight out of the surface: x and y at the middle of the byte range, z at
    // its top, alpha full.
    const std::vector<uint8_t> flat = {127, 127, 255, 255, 127, 127, 255, 255,
                                       127, 127, 255, 255, 127, 127, 255, 255};
    EXPECT_EQ(Level0(m.bumpTexture->glName, 2, 2), flat);
    EXPECT_EQ(Level0(m.texture->glName, 2, 2)[0], 200);
}

TEST_F(MaterialUploadTest, PlainMaterialUploadsOnlyItsColourTexture) {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{1, 2, 3}, {4, 5, 6}});
    b.AddEntry(PidBuilder::Entry(0x55, 8, 8, 16, pal), std::vector<uint16_t>(64, 1 << 10));
    LoadLevel(b);
    // Puts this opaque 8x8 texture on the driver's mipmap path, which the GL_RGB5 check below
    // depends on.
    GetGlCaps().autoMipmaps = true;
    ModelMaterial m;
    m.textured = 1;
    m.pidIndex = 0;
    m.texture = TextureFor(0, false, "wall");
    m.bumpTexture = BumpTextureFor(0);  // present but the material is not bumped
    LoadMaterialTextures(m);
    ASSERT_NE(m.texture->glName, 0u);
    // Name 0 means that nothing was uploaded for this record.
    EXPECT_EQ(m.bumpTexture->glName, 0u);
    glBindTexture(GL_TEXTURE_2D, m.texture->glName);
    EXPECT_EQ(LevelParam(0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB5);

    const std::string fresh = "a material whose texture is uploaded already is left alone";
    const GLuint name = m.texture->glName;
    LoadMaterialTextures(m);
    EXPECT_EQ(m.texture->glName, name) << fresh;
}

TEST(HeadlessGlTest, DrawsIntoItsPbufferAndReadsPixelsBack) {
    HeadlessGl gl(8, 4);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_TRUE(gl.MakeCurrent());
    // Scissoring limits glClear too, so it has to be off for the blue to fill the whole surface.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom. Row 1 of 4 would be row 2 counted from the top, so reading
    // (2, 1) back also pins down the direction of ReadPixel.
    glScissor(2, 1, 1, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(gl.ReadPixel(2, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(gl.ReadPixel(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(gl.ReadPixel(8, 0), (std::array<uint8_t, 4>{}));  // outside
    EXPECT_EQ(gl.ReadPixels().size(), 8u * 4u * 4u);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_FALSE(HeadlessGl::HasExtension("GL_SGIS_generate"));  // whole names only

    // A zero width is reported through Ok and Error, not by an exception.
    HeadlessGl bad(0, 4);
    EXPECT_FALSE(bad.Ok());
    EXPECT_FALSE(bad.Error().empty());
}

}  // namespace

namespace {

// A context made on another thread, as the headless tool makes one beside the load.
std::unique_ptr<HeadlessGl> g_madeElsewhere;
std::thread g_maker;
int g_finishCalls = 0;

// The join must come before the pointer is read, as the other thread writes it. A second call
// would join a thread already joined, which throws, so this may run once only.
bool FinishMadeElsewhere() {
    ++g_finishCalls;
    g_maker.join();
    return g_madeElsewhere->MakeCurrent();
}

}  // namespace

TEST(PendingGlContext, AContextMadeOnAnotherThreadIsCurrentHereFromTheFirstQuestionOn) {
    ASSERT_EQ(glGetString(GL_VERSION), nullptr) << "a context is still current from before";
    g_maker = std::thread([] {
        g_madeElsewhere = std::make_unique<HeadlessGl>(8, 8);
        // A context can be current on one thread at a time, so the maker has to let go of it
        // before MakeCurrent can work on the test's thread.
        g_madeElsewhere->Release();
    });
    SetPendingGlContext(FinishMadeElsewhere);
    // The question itself runs the pending function, as the count of 1 below shows.
    ASSERT_TRUE(GlContextCurrent());
    ASSERT_TRUE(g_madeElsewhere->Ok()) << g_madeElsewhere->Error();
    EXPECT_EQ(g_finishCalls, 1);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(g_madeElsewhere->ReadPixel(3, 3), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // Later questions find it current and finish nothing again.
    EXPECT_TRUE(GlContextCurrent());
    EXPECT_EQ(g_finishCalls, 1);
    // With the context destroyed the answer turns to no, and the finished pending function is not
    // tried again.
    g_madeElsewhere.reset();
    EXPECT_FALSE(GlContextCurrent());
}
