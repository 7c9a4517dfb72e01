// The files the export writes are read by other programs: lib3ds (3dsdump) and assimp for the
// .3ds file, Pillow for the images. Each reader must see the meshes, counts, names and
// placements we wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "export/export_3ds.h"
#include "export/export_options.h"
#include "export_fixture.h"
#include "platform/scripted_platform.h"
#include "scene/selection.h"

// The shell's "command -v" exits with a failure status for a name it can't find. The helper
// depends on RunCommand returning no value in that case, which lets a test skip itself when its
// reader is absent.
static bool HaveTool(const std::string& name) {
    return RunCommand("command -v " + name).has_value();
}

static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ExternalReaders : public testing::Test {
protected:
    // The reset comes first so that the two options set at the end aren't overwritten. Centring is
    // off because the placement test compares against the raw instance positions, and bump
    // extraction is on because the tests look for the b8 images.
    void SetUp() override {
        ResetPidFile();
        ResetExportOptions();
        ASSERT_TRUE(level.LoadTextureIndex());
        SetPlatform(&platform);
        GetExportOptions().centerObjects = false;
        GetExportOptions().extractBumpmaps = true;
    }
    // The platform is a member of the fixture and dies with it, so the global pointer to it has to
    // be cleared here.
    void TearDown() override {
        SetPlatform(nullptr);
        ResetPidFile();
        ResetExportOptions();
    }
    // Failure is recorded with EXPECT_TRUE because the ASSERT macros return without a value and
    // can't be used in a function that returns a string. The path is therefore returned even when
    // no model was written.
    std::string Export(const std::vector<Instance*>& members) {
        Selection s;
        for (Instance* i : members)
            AddMember(s, i);
        std::string path = out.Path("scene.3ds");
        EXPECT_TRUE(Export3ds(path, s).modelWritten);
        return path;
    }
    // Two instances of a two-material model (one rotated about every axis and scaled) and
    // one of a second model.
    std::vector<Instance*> SmallScene() {
        ModelMaterial bumped = ExportFixture::Textured(kBumpEntry, level.NewTexture(false));
        bumped.bumped = 1;
        Model* model = level.NewModel(
            0x1a3, {ExportFixture::Textured(kReducedEntry, level.NewTexture(true)), bumped}, 4);
        Model* other = level.NewModel(
            0x2b, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))}, 1);
        // The numbers given here come back in hexadecimal in the exported names: model 0x1a3 gives
        // o01a3 and m01a3-00, and instance 18 gives i0012. The first two instances share one
        // model, so the file should hold two meshes but three nodes.
        return {level.NewInstance(model, 5, {10, 0, 1}),
                level.NewInstance(model, 18, {20, 4, 7}, {0.25f, -0.1f, 0.5f}, 2.0f),
                level.NewInstance(other, 7, {-3, 2, 0}, {0, 0, -1.25f})};
    }

    ExportFixture level;
    ScratchDir out;
    ScriptedPlatform platform;
};

TEST_F(ExternalReaders, Lib3dsSeesMaterialsMeshesAndNodes) {
    if (!HaveTool("3dsdump"))
        GTEST_SKIP() << "3dsdump (lib3ds-dev) is not installed";
    std::string path = Export(SmallScene());
    std::optional<std::string> dump = RunCommand("3dsdump -m -t -n '" + path + "'");
    ASSERT_TRUE(dump);
    // Each of the four triangles has its own three vertices, hence 12 vertices for o01a3. The
    // strings that span two lines tie a file name to its kind of map, so an opacity image listed
    // as a bump map would not match.
    for (const char* line :
         {"  name:          m01a3-00\n", "  name:          m01a3-01\n",
          "  name:          m002b-00\n", "    name:        00001t2.bmp\n",
          "  opacity_map:\n    name:        00001o8.bmp\n",
          "  bump_map:\n    name:        00003b8.bmp\n", "    name:        00000t2.bmp\n",
          "  o01a3 vertices=12 faces=4\n", "  o002b vertices=3 faces=1\n", "material:\"m01a3-01\"",
          "  o01a3 [i0005] (Object)\n", "  o01a3 [i0012] (Object)\n",
          "  o002b [i0007] (Object)\n"}) {
        EXPECT_TRUE(Contains(*dump, line)) << line << "\n" << *dump;
    }

    // lib3ds writes back what it read: its copy must carry our keys in every node.
    std::string copy = out.Path("copy.3ds");
    ASSERT_TRUE(RunCommand("3dsdump -w '" + copy + "' '" + path + "'"));
    std::optional<ChunkNode> ours = ParseChunkTree(ReadFileBytes(path));
    std::optional<ChunkNode> theirs = ParseChunkTree(ReadFileBytes(copy));
    ASSERT_TRUE(ours && theirs);
    // Reduces every object node to one line of text: mesh name, instance name, then the floats of
    // its position, scale and rotation tracks. A file without keyframe data gives an empty list.
    auto keys = [](const ChunkNode& root) {
        std::vector<std::string> out;
        const ChunkNode* kf = root.Find(KFDATA);
        for (size_t i = 0; kf && kf->Find(OBJECT_NODE_TAG, i); ++i) {
            const ChunkNode& n = *kf->Find(OBJECT_NODE_TAG, i);
            std::ostringstream s;
            s << NameAt(n.Find(NODE_HDR)->data) << " " << NameAt(n.Find(INSTANCE_NAME)->data);
            for (uint16_t id : {POS_TRACK_TAG, SCL_TRACK_TAG, ROT_TRACK_TAG}) {
                const std::vector<uint8_t>& d = n.Find(id)->data;
                // The first 20 bytes of a track are its header and the frame and flags of its
                // single key. The rest are floats: three for position and scale, four for
                // rotation.
                for (size_t at = 20; at + 4 <= d.size(); at += 4)
                    s << " " << FloatAt(d, at);
            }
            out.push_back(s.str());
        }
        // Sorting makes the comparison independent of the order in which the nodes are stored.
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(keys(*theirs), keys(*ours));
    // Without this count, two empty lists would also compare equal.
    EXPECT_EQ(keys(*ours).size(), 3u);
}

TEST_F(ExternalReaders, AssimpPlacesEveryInstanceWhereTheGameHasIt) {
    if (!HaveTool("assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    std::vector<Instance*> scene = SmallScene();
    std::string path = Export(scene);
    std::optional<std::string> info = RunCommand("assimp info '" + path + "'");
    ASSERT_TRUE(info);
    // The totals count each mesh once, however many nodes use it: 12 + 3 vertices and 4 + 1 faces.
    // The second node of o01a3 appears as o01a3_inst_2 because assimp gives repeated node names a
    // suffix.
    for (const char* part :
         {"Vertices:           15\n", "Faces:              5\n", "'m01a3-00'", "'m01a3-01'",
          "'m002b-00'", "'00001t2.bmp'", "'00001o8.bmp'", "'00003b8.bmp'", "'00000t2.bmp'",
          "o01a3 (mesh", "o01a3_inst_2 (mesh", "o002b (mesh"}) {
        EXPECT_TRUE(Contains(*info, part)) << part << "\n" << *info;
    }

    // With every node's keys applied (assimp turns +Z up into +Y up: (x, y, z) -> (x, z, -y)),
    // each instance's vertices lie at position + R_z(rotation.z) * scale * vertex: the rotation
    // about z is kept, those about x and y are not exported.
    std::string obj = out.Path("world.obj");
    // The -ptv switch bakes the node transforms into the vertices, so the OBJ file holds world
    // coordinates. A mesh now appears once per instance, giving 12 + 12 + 3 = 27 vertices instead
    // of 15.
    ASSERT_TRUE(RunCommand("assimp export '" + path + "' '" + obj + "' -ptv"));
    std::vector<std::array<float, 3>> seen;
    std::vector<uint8_t> objBytes = ReadFileBytes(obj);
    std::istringstream text(std::string(objBytes.begin(), objBytes.end()));
    // The classic locale keeps the decimal point a point whatever the global locale is.
    text.imbue(std::locale::classic());
    for (std::string line; std::getline(text, line);) {
        // The space in the prefix matters: it keeps out the "vn" and "vt" lines, which would
        // otherwise be read as positions.
        if (line.rfind("v ", 0) != 0)
            continue;
        std::istringstream v(line.substr(2));
        v.imbue(std::locale::classic());
        float x, y, z;
        v >> x >> y >> z;
        // Undoes the axis change: the game's (10, 0, 1) stands in the file as (10, 1, 0), and
        // taking x, -z, y gives (10, 0, 1) again.
        seen.push_back({x, -z, y});
    }
    std::vector<std::array<float, 3>> expected;
    for (const Instance* i : scene) {
        float c = std::cos(i->rotation.z), s = std::sin(i->rotation.z);
        for (const ModelVertex& mv : i->model->vertices) {
            // Scaling comes before rotation, and the position is added last. For the second
            // instance (scale 2, z rotation 0.5, position (20, 4, 7)) a vertex at (1, 0, 0)
            // becomes (2, 0, 0), then about (1.755, 0.959, 0), and its world y is about 4.959.
            Vec3 p = mv.position * i->scale;
            expected.push_back({i->position.x + c * p.x - s * p.y,
                                i->position.y + s * p.x + c * p.y, i->position.z + p.z});
        }
    }
    ASSERT_EQ(seen.size(), expected.size());
    // Rounds to whole hundredths, which absorbs the small differences from text output and float
    // arithmetic. A y of 4.959 becomes 496, and integers can be sorted and compared exactly.
    auto key = [](const std::array<float, 3>& a) {
        return std::array<long, 3>{std::lround(a[0] * 100), std::lround(a[1] * 100),
                                   std::lround(a[2] * 100)};
    };
    std::vector<std::array<long, 3>> a, b;
    for (auto& p : seen)
        a.push_back(key(p));
    for (auto& p : expected)
        b.push_back(key(p));
    // The reader is free to reorder vertices, so both lists are sorted and compared as collections
    // in which duplicates still count.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

TEST_F(ExternalReaders, PillowSeesThePaletteColoursOfEveryTexel) {
    Export(SmallScene());
    ASSERT_EQ(out.Files(), (std::vector<std::string>{"00000t2.bmp", "00001o8.bmp", "00001t2.bmp",
                                                     "00003b8.bmp", "00003t2.bmp", "scene.3ds"}));
    // Each image as Pillow reads it: width, height, then every pixel from the top line down.
    auto pixels = [this](const std::string& name) {
        // The script prints one line: mode, width, height, then an (r,g,b) group per pixel. Spaces
        // inside a group are removed, so a space only ever separates fields, and converting to RGB
        // compares colours instead of palette indices.
        return RunCommand(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
            " print(im.mode, im.size[0], im.size[1], ' "
            "'.join(str(im.convert('RGB').getpixel((x,y)))"
            ".replace(' ','') for y in range(im.size[1]) for x in range(im.size[0])))\" '" +
            out.Path(name) + "'");
    };
    // The image is already known to exist from the file list above, so getting no output here is
    // taken to mean that Python or Pillow is absent.
    if (!pixels("00000t2.bmp"))
        GTEST_SKIP() << "Pillow is not available";

    // The bitmap's first stored row is the texture's first row, shown as the bottom line.
    auto expect = [this](int w, int h, const std::vector<uint16_t>& texels, bool grey,
                         auto colourOf) {
        std::string s =
            std::string(grey ? "L " : "P ") + std::to_string(w) + " " + std::to_string(h);
        // Rows run from last to first because Pillow starts at the top line. For the 4 by 2
        // texture, texels 4 to 7 are expected first, then 0 to 3.
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                std::array<int, 3> c = colourOf(texels[y * w + x]);
                s += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                     std::to_string(c[2]) + ")";
            }
        }
        return s + "\n";
    };
    auto palette = [this](uint16_t i) {
        const auto& c = level.colours[i];
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    std::vector<uint16_t> full(64), bumpIndices;
    for (int i = 0; i < 64; ++i)
        full[i] = uint16_t(i % 4);
    // The colour index of a bump texel is in its top six bits, so 0x0C00 gives index 3. The colour
    // image of the bumped texture must show exactly these indices through the palette.
    for (uint16_t t : level.bumpTexels)
        bumpIndices.push_back(uint16_t(t >> 10));

    EXPECT_EQ(pixels("00000t2.bmp"), expect(4, 2, level.plainTexels, false, palette));
    EXPECT_EQ(pixels("00001t2.bmp"), expect(8, 8, full, false, palette));
    EXPECT_EQ(pixels("00003t2.bmp"), expect(5, 2, bumpIndices, false, palette));
    // In the opacity image index 0 is black and every other index is white.
    auto mask = [](uint16_t i) {
        int v = i ? 255 : 0;
        return std::array<int, 3>{v, v, v};
    };
    std::optional<std::string> opacity = pixels("00001o8.bmp");
    ASSERT_TRUE(opacity);
    // Pillow reads a grey palette as mode L or P depending on its version; compare the pixels.
    std::string want = expect(8, 8, full, true, mask);
    // Cutting both strings at their first space drops the mode letter and keeps the size, so " 8 8
    // (..." is compared on each side.
    EXPECT_EQ(opacity->substr(opacity->find(' ')), want.substr(want.find(' ')));
}

TEST_F(ExternalReaders, ModelPastTheSixteenBitLimitsIsSplitAndReadable) {
    // 70000 triangles of their own three vertices each: 210000 points, far past 65535.
    Model* big = level.NewModel(
        0x99, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))}, 70000);
    std::string path = Export({level.NewInstance(big, 1, {0, 0, 5}, {}, 3.0f)});
    std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(path));
    ASSERT_TRUE(root);
    const ChunkNode& mdata = *root->Find(MDATA);
    size_t points = 0, faces = 0;
    // Find returns null once the index passes the last object, which ends the loop. The counts are
    // 16-bit fields, which is why one mesh can't hold all the points.
    for (size_t i = 0; mdata.Find(NAMED_OBJECT, i); ++i) {
        const ChunkNode& mesh = *mdata.Find(NAMED_OBJECT, i)->Find(N_TRI_OBJECT);
        points += U16At(mesh.Find(POINT_ARRAY)->data, 0);
        faces += U16At(mesh.Find(FACE_ARRAY)->data, 0);
    }
    // Three full parts take 3 * 21845 = 65535 triangles, leaving 4465 triangles with 13395 points
    // for the fourth.
    EXPECT_EQ(mdata.Count(NAMED_OBJECT), 4u);  // 65535 points hold 21845 whole triangles
    EXPECT_EQ(points, 210000u);
    EXPECT_EQ(faces, 70000u);
    // One instance needs a node for each part of its model, or some of its triangles would not be
    // placed.
    EXPECT_EQ(root->Find(KFDATA)->Count(OBJECT_NODE_TAG), 4u);

    if (HaveTool("3dsdump")) {
        std::optional<std::string> dump = RunCommand("3dsdump -t -n '" + path + "'");
        ASSERT_TRUE(dump);
        // The first part keeps the plain name and later ones add _1, _2 and _3, so o0099_3 is the
        // short fourth part. The nodes of the parts share the instance name i0001.
        for (const char* line :
             {"  o0099 vertices=65535 faces=21845\n", "  o0099_3 vertices=13395 faces=4465\n",
              "  o0099_2 [i0001] (Object)\n"}) {
            EXPECT_TRUE(Contains(*dump, line)) << line;
        }
    }
    if (HaveTool("assimp")) {
        std::optional<std::string> info = RunCommand("assimp info '" + path + "'");
        ASSERT_TRUE(info);
        EXPECT_TRUE(Contains(*info, "Vertices:           210000\n")) << *info;
        EXPECT_TRUE(Contains(*info, "Faces:              70000\n")) << *info;
    }
}
