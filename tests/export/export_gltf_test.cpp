// The glTF export of objects built in code: placement as the renderer applies it, meshes and
// materials shared as the models share them, alpha and wrap modes, the images' rows, 32-bit
// indices for a big model, nodes without meshes for what the window hides, and failures.
// The files are read back with nlohmann's JSON parser and plain byte reads.
#include "export/export_gltf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "export_fixture.h"
#include "platform/scripted_platform.h"

namespace {

using nlohmann::json;

// The JSON chunk of a GLB with its binary chunk. An accessor leads to its buffer view, and the
// view's byteOffset to the data in `bin`. The readers take elements packed from the start of the
// view, so they suit files that give each accessor its own view.
struct GlbFile {
    json doc;
    std::vector<uint8_t> bin;

    // The floats of accessor `a`, `width` per element.
    std::vector<float> Floats(int a) const {
        const json& acc = doc["accessors"][a];
        const json& view = doc["bufferViews"][acc["bufferView"].get<int>()];
        const size_t count = acc["count"].get<size_t>() * Width(acc["type"]);
        std::vector<float> out(count);
        // Copied as bytes because an offset into `bin` need not be aligned for float. Nine VEC3
        // elements make 27 floats, 108 bytes.
        std::memcpy(out.data(), bin.data() + view["byteOffset"].get<size_t>(), count * 4);
        return out;
    }
    // Widens both index sizes to 32 bits so that tests can compare one type. Component type 5125
    // is an unsigned 32-bit integer; whatever else comes is read as 16-bit.
    std::vector<uint32_t> Indices(int a) const {
        const json& acc = doc["accessors"][a];
        const json& view = doc["bufferViews"][acc["bufferView"].get<int>()];
        const uint8_t* at = bin.data() + view["byteOffset"].get<size_t>();
        std::vector<uint32_t> out;
        for (size_t i = 0; i < acc["count"].get<size_t>(); ++i) {
            if (acc["componentType"] == 5125) {
                uint32_t v;
                std::memcpy(&v, at + 4 * i, 4);
                out.push_back(v);
            } else {
                uint16_t v;
                std::memcpy(&v, at + 2 * i, 2);
                out.push_back(v);
            }
        }
        return out;
    }
    // Type names not listed count as 4, which is right for VEC4.
    static size_t Width(const std::string& type) {
        return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
    }
};

// Reads in the machine's own byte order, which matches GLB's little-endian fields on a
// little-endian host. The caller makes sure that four bytes remain at `at`.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Gives none for a file that is missing (it reads as empty), too short, of another format or of a
// length other than its header states. JSON that does not parse throws instead.
std::optional<GlbFile> ReadGlb(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // 20 bytes are the 12-byte file header and the 8-byte header of the JSON chunk. The size is
    // tested first so that the reads after it stay in range. The magic number is "glTF" in
    // little-endian order.
    if (bytes.size() < 20 || U32(bytes, 0) != 0x46546C67 || U32(bytes, 8) != bytes.size())
        return std::nullopt;
    const uint32_t jsonLength = U32(bytes, 12);
    GlbFile f;
    f.doc = json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    // The next chunk header follows the JSON text: with 400 bytes of JSON it is at 420 and its
    // data at 428. A file that ends with the JSON leaves `bin` empty.
    const size_t binAt = 20 + jsonLength;
    if (binAt + 8 <= bytes.size())
        f.bin.assign(bytes.begin() + binAt + 8, bytes.begin() + binAt + 8 + U32(bytes, binAt));
    return f;
}

// The renderer's placement in the level's frame, in double precision: translate, rotate
// about z, then y, then x (right-handed, as GL turns), scale.
std::array<double, 3> Renderer(const Instance& i, const Vec3& p) {
    double v[3] = {p.x * i.scale, p.y * i.scale, p.z * i.scale};
    // Turns the point from axis `a` towards axis `b`: with 0, 1 and a quarter turn, (1, 0) becomes
    // (0, 1). Both results are computed before either is stored, since each needs the old pair.
    auto turn = [&v](int a, int b, double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double va = c * v[a] - s * v[b], vb = s * v[a] + c * v[b];
        v[a] = va;
        v[b] = vb;
    };
    // The matrix product z, y, x acts on a point from its right end, so the x turn comes first
    // here. About y the axes are given as 2, 0, because a right-handed turn takes z towards x;
    // swapping them would reverse the angle.
    turn(1, 2, i.rotation.x);
    turn(2, 0, i.rotation.y);
    turn(0, 1, i.rotation.z);
    return {i.position.x + v[0], i.position.y + v[1], i.position.z + v[2]};
}

// A glTF node's placement applied to a glTF point, turned back into the level's frame.
std::array<double, 3> FromNode(const json& node, const float* gltfPoint) {
    double v[3] = {gltfPoint[0], gltfPoint[1], gltfPoint[2]};
    // glTF applies scale, then rotation, then translation. Scale and rotation may be left out of a
    // node and then change nothing; the translation is read without a test, so a node passed here
    // must have one.
    if (node.contains("scale")) {
        for (int c = 0; c < 3; ++c)
            v[c] *= node["scale"][c].get<double>();
    }
    if (node.contains("rotation")) {
        // glTF stores a quaternion as x, y, z, w. The formula below holds for unit length only.
        const double x = node["rotation"][0], y = node["rotation"][1], z = node["rotation"][2],
                     w = node["rotation"][3];
        // v + 2 q x (q x v + w v)
        const double t[3] = {y * v[2] - z * v[1] + w * v[0], z * v[0] - x * v[2] + w * v[1],
                             x * v[1] - y * v[0] + w * v[2]};
        const double r[3] = {v[0] + 2 * (y * t[2] - z * t[1]), v[1] + 2 * (z * t[0] - x * t[2]),
                             v[2] + 2 * (x * t[1] - y * t[0])};
        std::copy(r, r + 3, v);
    }
    for (int c = 0; c < 3; ++c)
        v[c] += node["translation"][c].get<double>();
    // For example, level point (1, 2, 3) is (1, 3, -2) in glTF, and this line gives (1, 2, 3)
    // again.
    return {v[0], -v[2], v[1]};  // glTF (X, Y, Z) is the level's (X, -Z, Y)
}

// The texture index and the platform are global, so each test sets them up and clears them again.
// Exports go to a folder separate from the level's, which lets a test check the exact list of
// files written.
class ExportGltfTest : public testing::Test {
protected:
    void SetUp() override {
        ResetPidFile();
        // A fatal failure here keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(level.LoadTextureIndex());
        SetPlatform(&platform);
    }
    void TearDown() override {
        // `platform` is destroyed with the fixture object, so the global pointer is withdrawn
        // before that.
        SetPlatform(nullptr);
        ResetPidFile();
    }
    // The extension in `name` matters: the tests get one binary file from .glb, and from .gltf a
    // JSON file with .bin and .png files beside it.
    GltfExportResult Run(const std::vector<Instance*>& objects, bool center = false,
                         const std::string& name = "out.glb") {
        GltfExportOptions options;
        options.centerObjects = center;
        return ExportGltf(out.Path(name), {objects.begin(), objects.end()}, options);
    }
    GlbFile Read(const std::string& name = "out.glb") {
        // ASSERT_TRUE needs a function returning void, so this records the failure and hands back
        // an empty GlbFile.
        std::optional<GlbFile> f = ReadGlb(out.Path(name));
        EXPECT_TRUE(f) << name;
        return f.value_or(GlbFile{});
    }

    ExportFixture level;
    ScratchDir out;
    ScriptedPlatform platform;
};

TEST_F(ExportGltfTest, EveryVertexLandsWhereTheRendererDrawsIt) {
    Model* model =
        level.NewModel(0x1a3, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))}, 3);
    // The poses cover three angles with enlargement, a turn about z alone, and two angles with
    // reduction, so a wrong turn order or sign shows up.
    const std::vector<Instance*> objects = {
        level.NewInstance(model, 1, {10, -4, 3}, {0.3f, -0.7f, 1.1f}, 2.0f),
        level.NewInstance(model, 2, {-5, 8, 1}, {0, 0, -2.5f}),
        level.NewInstance(model, 3, {0, 0, 0}, {1.5f, 0.2f, 0}, 0.5f)};
    ASSERT_TRUE(Run(objects).written);
    GlbFile f = Read();
    ASSERT_EQ(f.doc["nodes"].size(), 3u);
    ASSERT_EQ(f.doc["meshes"].size(), 1u);
    const std::vector<float> points =
        f.Floats(f.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"]);
    // Three faces with their own vertices give 9 points, 27 floats. The loop pairs points by
    // index, so the export has to keep the model's vertices in order and unmerged.
    ASSERT_EQ(points.size(), 3 * model->vertices.size());
    for (size_t n = 0; n < objects.size(); ++n) {
        for (size_t v = 0; v < model->vertices.size(); ++v) {
            const auto want = Renderer(*objects[n], model->vertices[v].position);
            const auto got = FromNode(f.doc["nodes"][n], &points[3 * v]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 1e-4) << "object " << n << " vertex " << v;
        }
    }
}

TEST_F(ExportGltfTest, CentringMovesTheMeanPositionToTheOrigin) {
    Model* model = level.NewModel(0x10, {ModelMaterial{}});
    std::vector<Instance*> objects = {level.NewInstance(model, 1, {10, 2, 0}),
                                      level.NewInstance(model, 2, {20, 4, 6})};
    for (bool center : {true, false}) {
        ASSERT_TRUE(Run(objects, center).written);
        GlbFile f = Read();
        const json& t = f.doc["nodes"][0]["translation"];
        // The mean of the positions is (15, 3, 3), so the first object moves to (-5, -1, -3) in
        // the level's frame, which is (-5, -3, 1) in glTF. Uncentred, (10, 2, 0) becomes (10, 0,
        // -2).
        EXPECT_EQ(t, center ? json({-5.0, -3.0, 1.0}) : json({10.0, 0.0, -2.0}));  // (x, z, -y)
    }
}

TEST_F(ExportGltfTest, ObjectsOfOneModelShareItsMeshAndItsMaterials) {
    Model* two = level.NewModel(
        0x1a3, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false)), ModelMaterial{}}, 4);
    Model* one =
        level.NewModel(0x2b, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))});
    ASSERT_TRUE(Run({level.NewInstance(two, 5, {}), level.NewInstance(two, 6, {1, 0, 0}),
                     level.NewInstance(one, 7, {})})
                    .written);
    GlbFile f = Read();
    EXPECT_EQ(f.doc["meshes"].size(), 2u);
    EXPECT_EQ(f.doc["nodes"][0]["mesh"], f.doc["nodes"][1]["mesh"]);
    EXPECT_NE(f.doc["nodes"][0]["mesh"], f.doc["nodes"][2]["mesh"]);
    const json& primitives = f.doc["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 2u);  // one per material, each with its faces
    // Face i uses material i % 2, so faces 0 and 2 go to the first primitive. Their vertices start
    // at 0 and 6.
    EXPECT_EQ(f.Indices(primitives[0]["indices"]), (std::vector<uint32_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(f.Indices(primitives[1]["indices"]), (std::vector<uint32_t>{3, 4, 5, 9, 10, 11}));
    // Materials are counted per model, two and one, even though two of them use the same texture
    // entry.
    EXPECT_EQ(f.doc["materials"].size(), 3u);
    EXPECT_EQ(f.doc["materials"][0]["name"], "m01a3-00");
    // The one texture entry is one image.
    EXPECT_EQ(f.doc["images"].size(), 1u);
}

TEST_F(ExportGltfTest, AlphaAndWrapModesFollowTheRenderer) {
    // Alpha-tested, blended and opaque textures, and an untextured material that shows the
    // first material's colour (as every untextured face of a model does).
    Model* tested =
        level.NewModel(0x1, {ExportFixture::Textured(kFullEntry, level.NewTexture(true))});
    Model* blended =
        level.NewModel(0x2, {ExportFixture::Textured(kFullEntry, level.NewTexture(true))});
    // Same texture entry and alpha flag as `tested`; this field alone turns MASK into BLEND.
    blended->blend = 1;
    ModelMaterial first = ExportFixture::Textured(kPlainEntry, level.NewTexture(false));
    first.colour[0] = 0.5f;
    first.colour[1] = 0.0f;
    first.colour[2] = 1.0f;
    first.clamp = 1;
    ModelMaterial plain;
    plain.colour[0] = 0.1f;  // not shown: the first material's colour is
    Model* mixed = level.NewModel(0x3, {first, plain});
    ASSERT_TRUE(Run({level.NewInstance(tested, 1, {}), level.NewInstance(blended, 2, {}),
                     level.NewInstance(mixed, 3, {})})
                    .written);
    GlbFile f = Read();
    // Materials are numbered in the order of the objects' models: 0 tested, 1 blended, 2 and 3 the
    // two of `mixed`.
    const json& m = f.doc["materials"];
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0]["alphaMode"], "MASK");
    EXPECT_EQ(m[0]["alphaCutoff"], 0.5);
    EXPECT_EQ(m[1]["alphaMode"], "BLEND");
    EXPECT_FALSE(m[2].contains("alphaMode"));  // OPAQUE
    EXPECT_FALSE(m[3].contains("alphaMode"));
    const json& factor = m[3]["pbrMetallicRoughness"]["baseColorFactor"];
    // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4 = 0.2140. The material's own 0.1 would come
    // out near 0.0100. The ends 0 and 1 map to themselves, so they are compared exactly.
    EXPECT_NEAR(factor[0].get<double>(), 0.2140, 1e-4);  // 0.5 on the screen, linear
    EXPECT_EQ(factor[1], 0.0);
    EXPECT_EQ(factor[2], 1.0);
    EXPECT_EQ(factor[3], 1.0);
    // Follows material, texture and sampler by index, so it takes textured materials only.
    auto wrapOf = [&f](const json& material) {
        const int texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"];
        const int sampler = f.doc["textures"][texture]["sampler"];
        return f.doc["samplers"][sampler]["wrapS"].get<int>();
    };
    EXPECT_EQ(wrapOf(m[0]), 10497);  // repeat
    EXPECT_EQ(wrapOf(m[2]), 33071);  // clamp to edge
}

TEST_F(ExportGltfTest, ImagesKeepTheTexturesFirstRowOnTopAndTheirSeeThroughTexels) {
    Model* model =
        level.NewModel(0x1, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false)),
                             ExportFixture::Textured(kFullEntry, level.NewTexture(true))});
    ASSERT_TRUE(Run({level.NewInstance(model, 1, {})}, false, "scene.gltf").written);
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"scene-00000.png", "scene-00001.png",
                                                     "scene.bin", "scene.gltf"}));
    const json doc = json::parse(ReadFileBytes(out.Path("scene.gltf")));
    EXPECT_EQ(doc["buffers"][0]["uri"], "scene.bin");
    EXPECT_EQ(doc["images"][0]["uri"], "scene-00000.png");
    // Pillow reads the picture from its top line down: the texture's first row, as GL's
    // t = 0 is the first row uploaded and glTF's v = 0 the top of the image.
    auto pixels = [this](const std::string& name) {
        // Prints the mode, then the pixels row by row. Spaces inside each tuple are removed so
        // that a space separates pixels.
        return RunCommand(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]);"
            " print(im.mode, ' '.join(str(im.getpixel((x,y))).replace(' ','') for y in "
            "range(im.size[1]) for x in range(im.size[0])))\" '" +
            out.Path(name) + "'");
    };
    // The command yields none when it fails, as it does without Pillow. The file names and URIs
    // have been checked by then.
    if (!pixels("scene-00000.png"))
        GTEST_SKIP() << "Pillow is not available";
    std::string want = "RGB";
    // The rows are 0 1 2 3 and 3 2 1 0, so an image stored upside down would start with the last
    // colour instead of red.
    for (uint16_t t : level.plainTexels) {
        const auto& c = level.colours[t];
        want += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                std::to_string(c[2]) + ")";
    }
    EXPECT_EQ(pixels("scene-00000.png"), want + "\n");
    // Index 0 of a transparent texture is see-through.
    const std::optional<std::string> rgba = pixels("scene-00001.png");
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->substr(0, 5), "RGBA ");
    // The first texel of this entry has index 0. Its tuple starts after "RGBA " and ends at the
    // next space; the comma in ",0)" keeps an alpha such as 10 from matching.
    const std::string firstPixel = rgba->substr(5, rgba->find(' ', 5) - 5);
    EXPECT_EQ(firstPixel.substr(firstPixel.size() - 3), ",0)") << *rgba;
}

TEST_F(ExportGltfTest, AModelPastSixteenBitIndicesIsOneMesh) {
    Model* big = level.NewModel(0x99, {ModelMaterial{}}, 70000);
    ASSERT_TRUE(Run({level.NewInstance(big, 1, {})}).written);
    GlbFile f = Read();
    ASSERT_EQ(f.doc["meshes"].size(), 1u);
    ASSERT_EQ(f.doc["meshes"][0]["primitives"].size(), 1u);
    const json& indices =
        f.doc["accessors"][f.doc["meshes"][0]["primitives"][0]["indices"].get<int>()];
    EXPECT_EQ(indices["componentType"], 5125);
    EXPECT_EQ(indices["count"], 210000);
    // 70000 faces with three vertices each use indices up to 209999. Cut to 16 bits, the last one
    // would be 13391.
    EXPECT_EQ(f.Indices(f.doc["meshes"][0]["primitives"][0]["indices"])[209999], 209999u);
}

TEST_F(ExportGltfTest, WhatTheWindowHidesIsANodeWithoutAMeshAndExtrasNameEveryObject) {
    Model* model = level.NewModel(0x5, {ModelMaterial{}});
    Instance* shown = level.NewInstance(model, 1, {});
    shown->name = "crate";
    Instance* trigger = level.NewInstance(model, 2, {1, 2, 3});
    trigger->name = "trigger0";
    trigger->category = Category::Class;
    trigger->nonVisible = 1;
    Instance* ground = level.NewInstance(model, 3, {});
    ground->category = Category::Terrain;
    // The same flag as on the trigger, so the category alone decides that this node keeps its
    // mesh.
    ground->nonVisible = 1;
    ASSERT_TRUE(Run({shown, trigger, ground}).written);
    GlbFile f = Read();
    const json& nodes = f.doc["nodes"];
    EXPECT_EQ(nodes[0]["name"], "crate");
    EXPECT_TRUE(nodes[0].contains("mesh"));
    EXPECT_EQ(nodes[1]["name"], "trigger0");
    EXPECT_FALSE(nodes[1].contains("mesh"));
    // A hidden object still keeps its placement: (1, 2, 3) in the level's frame.
    EXPECT_EQ(nodes[1]["translation"], json({1.0, 3.0, -2.0}));
    EXPECT_EQ(nodes[1]["extras"]["category"], "class");
    EXPECT_EQ(nodes[1]["extras"]["class"], "CInstance");  // no values: the default class
    EXPECT_EQ(nodes[1]["extras"]["group"], "");
    EXPECT_EQ(nodes[2]["name"], "i0003");    // no name: the 3DS node name
    EXPECT_TRUE(nodes[2].contains("mesh"));  // terrain paints the ground
}

TEST_F(ExportGltfTest, FailuresWriteNothingOrNameTheTexture) {
    Model* model =
        level.NewModel(0x5, {ExportFixture::Textured(kTruncatedEntry, level.NewTexture(false))});
    Instance* i = level.NewInstance(model, 1, {});
    // The folder "missing" does not exist, so the file cannot be opened. The error comes back in
    // the result with the path, and no message box is shown.
    GltfExportResult r = Run({i}, false, "missing/out.glb");
    EXPECT_FALSE(r.written);
    EXPECT_NE(r.error.find(out.Path("missing/out.glb")), std::string::npos) << r.error;
    EXPECT_TRUE(out.Files().empty());
    EXPECT_TRUE(platform.MessageBoxes().empty());

    // An unreadable texture does not stop the export: the file is written and the problem listed
    // under the entry's index, 4.
    r = Run({i});
    EXPECT_TRUE(r.written);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0], "texture 4 could not be read from the .swp file");
    GlbFile f = Read();
    // With no image to store, the key is left out altogether, as glTF does not allow empty arrays.
    EXPECT_FALSE(f.doc.contains("images"));
}

}  // namespace
