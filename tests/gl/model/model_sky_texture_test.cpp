// The sky texture: looked up from the sky model's first material, decoded, uploaded, and kept
// out of the texture caches.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fixtures/pid_builder.h"
#include "gl/headless_gl.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_cache.h"
#include "levelfiles/texture_id.h"

namespace fs = std::filesystem;

TEST(ModelSkyTextureTest, FirstMaterialsTextureIsUploadedOutsideTheCaches) {
    HeadlessGl gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ResetModelCache();
    ResetPidFile();
    ResetTextureCaches();
    ResetStatCounters();

    const uint32_t diffuse = 0x3E99999A;  // 0.3, not one of the common values
    PidBuilder pids;
    const int32_t pal = pids.AddPalette({{10, 20, 30}, {200, 100, 50}});
    PidEntry entry = PidBuilder::Entry(TextureId(diffuse, "Sky\\Clouds.tga", ""), 4, 4, 8, pal);
    pids.AddEntry(entry, std::vector<uint16_t>(16, 1));
    const fs::path dir = fs::temp_directory_path() / ("grell_sky_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(pids.Write((dir / "l.pid").string(), (dir / "l.swp").string()));
    ASSERT_TRUE(GetPidFile().Load((dir / "l.pid").string()));
    ASSERT_TRUE(GetPidFile().OpenSwp((dir / "l.swp").string()));

    GrfBuilder builder;
    ModelBuilder models(builder);
    Type2Geometry g = Type2Quad();
    const uint32_t sky = models.AddType2("sky", g, {{"sky/clouds.TGA", "", ""}, {"x", "", ""}});
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(builder.Build()));
    SetModelBlockFile(&grf);

    Texture* texture = GetSkyTexture(sky, diffuse);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->glName, 0u);
    EXPECT_EQ(texture->alpha, 0);
    std::vector<uint8_t> pixels(4 * 16);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // 16-bit RGB storage may round the channels a little.
    EXPECT_NEAR(pixels[0], 200, 8);
    EXPECT_NEAR(pixels[1], 100, 8);
    EXPECT_NEAR(pixels[2], 50, 8);

    EXPECT_TRUE(GetTextureCache().empty());
    EXPECT_TRUE(ModelList().empty()) << "the sky lookup makes no model";
    EXPECT_EQ(gRawRGBTexMem.value, 0);
    EXPECT_EQ(gTotalTris.value, 0);
    // With another Diffuse the exact lookups miss, and the common values do not hold it.
    EXPECT_EQ(GetSkyTexture(sky, 0x3F800000), nullptr);

    ResetModelCache();
    ResetPidFile();
    fs::remove_all(dir);
}
