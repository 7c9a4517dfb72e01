/*
 * Exports small hand-built models to real files and reads those back to check the chunk tree, the
 * texture images and the side effects. ExportFixture supplies models, instances and texture
 * entries, a Selection collects the instances, and Export3ds writes the model file with its
 * bitmaps beside it in a scratch directory. The log, the platform and the title hooks are
 * process-wide, so the test class points them at its own members before a test and detaches them
 * afterwards. The last tests export nothing: they check how a model is split into parts and how
 * the names are formed.
 */
#include "export/export_3ds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/bump_height_map.h"
#include "export/export_options.h"
#include "export/export_title.h"
#include "export/mesh_parts.h"
#include "export_fixture.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "scene/level_state.h"
#include "scene/selection.h"

class Export3dsTest : public testing::Test {
protected:
    void SetUp() override {
        ResetPidFile();
        ResetExportOptions();
        GetExportOptions().extractBumpmaps = false;  // as the dialog confirms it untouched
        ASSERT_TRUE(level.LoadTextureIndex());
        SetPlatform(&platform);
        // The log lies beside the scratch directory, not in it, so that out.Files() lists just
        // what the export wrote. The process id in its name keeps test processes that run side by
        // side apart.
        ASSERT_TRUE(OpenLog(out.Path("../" + LogName())));
        ExportTitleHooks hooks;
        // Both hooks capture this, so TearDown has to reset them before the object goes away.
        hooks.setTitle = [this](const std::string& t) { titles.push_back(t); };
        hooks.restoreTitle = [this] { titles.push_back("<restored>"); };
        SetExportTitleHooks(hooks);
    }
    void TearDown() override {
        // Closed before it is deleted; platform is a member too, so the global pointer to it is
        // cleared next.
        CloseLog();
        std::filesystem::remove(out.Path("../" + LogName()));
        SetPlatform(nullptr);
        ResetExportTitleHooks();
        ResetPidFile();
        ResetExportOptions();
    }
    std::string LogName() const {
        return "grell_export_log_" + std::to_string(::getpid()) + ".txt";
    }
    std::string LogText() const {
        std::vector<uint8_t> b = ReadFileBytes(out.Path("../" + LogName()));
        return std::string(b.begin(), b.end());
    }
    Export3dsResult Run(const std::vector<Instance*>& members,
                        const std::string& name = "out.3ds") {
        Selection s;
        for (Instance* i : members)
            AddMember(s, i);
        s.primary = members.empty() ? nullptr : members[0];
        return Export3ds(out.Path(name), s);
    }
    ChunkNode Tree(const std::string& name = "out.3ds") {
        std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(out.Path(name)));
        EXPECT_TRUE(root);
        return root ? *root : ChunkNode{};
    }
    // The pointers lead into root, so callers keep the tree in a local variable while they use
    // them. Find with a rising index returns null after the last node, which ends the loop; a file
    // without KFDATA gives an empty list.
    static std::vector<const ChunkNode*> Nodes(const ChunkNode& root) {
        std::vector<const ChunkNode*> nodes;
        const ChunkNode* kf = root.Find(KFDATA);
        for (size_t i = 0; kf && kf->Find(OBJECT_NODE_TAG, i); ++i) {
            nodes.push_back(kf->Find(OBJECT_NODE_TAG, i));
        }
        return nodes;
    }
    static std::vector<std::string> MapNames(const ChunkNode& material, uint16_t mapId) {
        std::vector<std::string> names;
        for (const ChunkNode& c : material.children) {
            if (c.id == mapId)
                names.push_back(NameAt(c.Find(MAT_MAPNAME)->data));
        }
        return names;
    }

    ExportFixture level;
    ScratchDir out;
    ScriptedPlatform platform;
    std::vector<std::string> titles;
};

TEST_F(Export3dsTest, TwoInstancesOfOneModelShareOneMeshObject) {
    // The top byte of the handle is no part of the names: 0x800001a3 gives 01a3.
    Model* model = level.NewModel(int32_t(0x800001a3u),
                                  {ExportFixture::Textured(kReducedEntry, level.NewTexture(true)),
                                   ExportFixture::Textured(kFullEntry, level.NewTexture(false))});
    Instance* a = level.NewInstance(model, 5, {10, 0, 1});
    Instance* b = level.NewInstance(model, 18, {20, 4, 7}, {0.3f, 0.2f, 0.5f}, 2.0f);
    Export3dsResult result = Run({a, b});
    EXPECT_TRUE(result.modelWritten);
    EXPECT_EQ(result.imagesFailed, 0);

    ChunkNode root = Tree();
    const ChunkNode& mdata = *root.Find(MDATA);
    ASSERT_EQ(mdata.Count(NAMED_OBJECT), 1u);
    EXPECT_EQ(NameAt(mdata.Find(NAMED_OBJECT)->data), "o01a3");
    ASSERT_EQ(mdata.Count(MAT_ENTRY), 2u);
    const ChunkNode& mat0 = *mdata.Find(MAT_ENTRY, 0);
    const ChunkNode& mat1 = *mdata.Find(MAT_ENTRY, 1);
    EXPECT_EQ(NameAt(mat0.Find(MAT_NAME)->data), "m01a3-00");
    EXPECT_EQ(NameAt(mat1.Find(MAT_NAME)->data), "m01a3-01");
    // The reduced copy is named after its full-size entry; only the alpha texture gets an
    // opacity map.
    EXPECT_EQ(MapNames(mat0, MAT_TEXMAP), std::vector<std::string>{"00001t2.bmp"});
    EXPECT_EQ(MapNames(mat0, MAT_OPACMAP), std::vector<std::string>{"00001o8.bmp"});
    EXPECT_EQ(MapNames(mat1, MAT_TEXMAP), std::vector<std::string>{"00001t2.bmp"});
    EXPECT_TRUE(MapNames(mat1, MAT_OPACMAP).empty());
    EXPECT_TRUE(MapNames(mat0, MAT_BUMPMAP).empty());

    // Face 0 uses material 0, face 1 material 1.
    const ChunkNode& faces = *mdata.Find(NAMED_OBJECT)->Find(N_TRI_OBJECT)->Find(FACE_ARRAY);
    ASSERT_EQ(faces.Count(MSH_MAT_GROUP), 2u);
    // The group starts with the material name, eight characters and a terminator, so the face
    // count is at byte 9 and the first face index at 11.
    EXPECT_EQ(U16At(faces.Find(MSH_MAT_GROUP, 0)->data, 9), 1);
    EXPECT_EQ(U16At(faces.Find(MSH_MAT_GROUP, 0)->data, 11), 0);
    EXPECT_EQ(U16At(faces.Find(MSH_MAT_GROUP, 1)->data, 11), 1);

    std::vector<const ChunkNode*> nodes = Nodes(root);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(NameAt(nodes[0]->Find(NODE_HDR)->data), "o01a3");
    EXPECT_EQ(NameAt(nodes[1]->Find(NODE_HDR)->data), "o01a3");
    EXPECT_EQ(NameAt(nodes[0]->Find(INSTANCE_NAME)->data), "i0005");
    EXPECT_EQ(NameAt(nodes[1]->Find(INSTANCE_NAME)->data), "i0012");
    // Only the rotation about z survives, negated, about (0, 0, 1).
    const std::vector<uint8_t>& rot = nodes[1]->Find(ROT_TRACK_TAG)->data;
    // The values of the first key start at byte 20, for a rotation the angle and then the axis.
    EXPECT_EQ(FloatAt(rot, 20), -0.5f);
    EXPECT_EQ(FloatAt(rot, 24), 0.0f);
    EXPECT_EQ(FloatAt(rot, 28), 0.0f);
    EXPECT_EQ(FloatAt(rot, 32), 1.0f);
    const std::vector<uint8_t>& scl = nodes[1]->Find(SCL_TRACK_TAG)->data;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FloatAt(scl, 20 + 4 * i), 2.0f);

    // Two materials on one texture: its images are written once.
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"00001o8.bmp", "00001t2.bmp", "out.3ds"}));
    // The opacity mask is written along with the colour image without a title of its own.
    EXPECT_EQ(titles, (std::vector<std::string>{"Exporting 3DS file '" + out.Path("out.3ds") + "'",
                                                "Exporting image '" + out.Path("00001t2.bmp") + "'",
                                                "<restored>"}));
    EXPECT_TRUE(platform.MessageBoxes().empty());
}

TEST_F(Export3dsTest, CentringMovesTheMeanPositionToTheOrigin) {
    struct Case {
        bool centre;
        float first, second;
    };
    for (Case c : {Case{true, -5, 5}, Case{false, 10, 20}}) {
        GetExportOptions().centerObjects = c.centre;
        Model* model = level.NewModel(0x10, {});
        // The mean of the two positions is (15, 2, 0), so centring turns x 10 and 20 into -5 and 5
        // and y into 0, while z keeps its value.
        Instance* a = level.NewInstance(model, 1, {10, 2, -3});
        Instance* b = level.NewInstance(model, 2, {20, 2, 3});
        Run({a, b});
        ChunkNode root = Tree();
        std::vector<const ChunkNode*> nodes = Nodes(root);
        ASSERT_EQ(nodes.size(), 2u);
        const std::vector<uint8_t>& p0 = nodes[0]->Find(POS_TRACK_TAG)->data;
        const std::vector<uint8_t>& p1 = nodes[1]->Find(POS_TRACK_TAG)->data;
        EXPECT_EQ(FloatAt(p0, 20), c.first);
        EXPECT_EQ(FloatAt(p1, 20), c.second);
        EXPECT_EQ(FloatAt(p0, 24), c.centre ? 0.0f : 2.0f);
        EXPECT_EQ(FloatAt(p1, 28), c.centre ? 3.0f : 3.0f);
    }
}

TEST_F(Export3dsTest, ImagesFollowTheEntryPixelForPixel) {
    Model* model =
        level.NewModel(0x20, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false)),
                              ExportFixture::Textured(kExtraPaletteEntry, level.NewTexture(false)),
                              ExportFixture::Textured(kSparseEntry, level.NewTexture(false))});
    Run({level.NewInstance(model, 1, {})});
    EXPECT_EQ(out.Files(),
              (std::vector<std::string>{"00000t2.bmp", "00005t2.bmp", "00006t2.bmp", "out.3ds"}));
    // Rows far apart in the .swp file are read one by one, with the same result.
    std::vector<uint8_t> sparse = ReadFileBytes(out.Path("00006t2.bmp"));
    ASSERT_EQ(sparse.size(), 1078u + 8);
    EXPECT_EQ(std::vector<uint8_t>(sparse.begin() + 1078, sparse.end()),
              (std::vector<uint8_t>{3, 2, 1, 0, 1, 1, 2, 2}));

    // 4 x 2 texels stored with 3 bytes of junk after each row come out as rows of 4 bytes.
    std::vector<uint8_t> b = ReadFileBytes(out.Path("00000t2.bmp"));
    ASSERT_EQ(b.size(), 1078u + 8);
    EXPECT_EQ(U32At(b, 50), 4u);
    // The level stores red first and the bitmap blue first, so the first three bytes are expected
    // in reverse; the fourth must be 0x77, not cleared.
    for (size_t i = 0; i < level.colours.size(); ++i) {
        const auto& c = level.colours[i];
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54 + 4 * i, b.begin() + 58 + 4 * i),
                  (std::vector<uint8_t>{c[2], c[1], c[0], 0x77}));
    }
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.end()),
              (std::vector<uint8_t>{0, 1, 2, 3, 3, 2, 1, 0}));

    // The extra palette: 256 colours of blue 210, green 255, red 0.
    b = ReadFileBytes(out.Path("00005t2.bmp"));
    EXPECT_EQ(U32At(b, 50), 256u);
    // Entry 255 is the last of the table, so the palette must have been read to its end.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54 + 4 * 255, b.begin() + 57 + 4 * 255),
              (std::vector<uint8_t>{210, 255, 0}));
}

TEST_F(Export3dsTest, OpacityMaskMarksEveryNonZeroIndex) {
    Model* model =
        level.NewModel(0x21, {ExportFixture::Textured(kFullEntry, level.NewTexture(true))});
    Run({level.NewInstance(model, 1, {})});
    std::vector<uint8_t> b = ReadFileBytes(out.Path("00001o8.bmp"));
    ASSERT_EQ(b.size(), 1078u + 64);
    // The mask does not use the texture's colours: it holds 0 or 255 as an index into a 256-step
    // grey table, where entry 200 is grey 200.
    EXPECT_EQ(U32At(b, 50), 256u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[1078 + i], i % 4 == 0 ? 0 : 255) << i;
    EXPECT_EQ(b[54 + 4 * 200], 200);  // grey palette
}

TEST_F(Export3dsTest, BumpImagesOnlyWhenAsked) {
    for (bool extract : {false, true}) {
        // A directory per pass keeps the two file lists apart; this is also why the test builds
        // its selection itself, as Run writes to out.
        ScratchDir dir;
        GetExportOptions().extractBumpmaps = extract;
        ModelMaterial bumped = ExportFixture::Textured(kBumpEntry, level.NewTexture(false));
        bumped.bumped = 1;
        Model* model = level.NewModel(0x30, {bumped});
        Selection s;
        AddMember(s, level.NewInstance(model, 3, {}));
        Export3ds(dir.Path("b.3ds"), s);

        std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(dir.Path("b.3ds")));
        ASSERT_TRUE(root);
        const ChunkNode& mat = *root->Find(MDATA)->Find(MAT_ENTRY);
        // The material is marked as bumped in both passes, so the option alone decides; the colour
        // image is written either way.
        if (!extract) {
            EXPECT_EQ(dir.Files(), (std::vector<std::string>{"00003t2.bmp", "b.3ds"}));
            EXPECT_TRUE(MapNames(mat, MAT_BUMPMAP).empty());
            continue;
        }
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"00003b8.bmp", "00003t2.bmp", "b.3ds"}));
        EXPECT_EQ(MapNames(mat, MAT_BUMPMAP), std::vector<std::string>{"00003b8.bmp"});

        // Colour: the palette index from bits 10-15, rows of 5 padded to 8.
        std::vector<uint8_t> c = ReadFileBytes(dir.Path("00003t2.bmp"));
        ASSERT_EQ(c.size(), 1078u + 16);
        EXPECT_EQ(std::vector<uint8_t>(c.begin() + 1078, c.end()),
                  (std::vector<uint8_t>{0, 1, 2, 3, 0, 0, 0, 0, 1, 2, 3, 0, 1, 0, 0, 0}));
        // Heights of all-zero codes: v = (above - 120 + left) / 2 from 128, clamped at 0.
        std::vector<uint8_t> h = ReadFileBytes(dir.Path("00003b8.bmp"));
        ASSERT_EQ(h.size(), 1078u + 16);
        std::vector<uint8_t> expected;
        // The heights are worked out here a second time: above holds the previous row and left the
        // previous pixel, both starting at 128.
        std::vector<double> above(5, 128.0);
        for (int y = 0; y < 2; ++y) {
            double left = 128.0;
            for (int x = 0; x < 5; ++x) {
                // Both neighbours keep the exact value, fractions and negatives included; only the
                // stored byte is cut. The first row runs 68, 38, 23, 15.5, 11.75 and is stored as
                // 68, 38, 23, 15, 11.
                left = above[x] = (above[x] - 120 + left) / 2;
                // Tested before the cast, because converting a negative double to an unsigned byte
                // is undefined.
                expected.push_back(left < 0 ? 0 : uint8_t(left));
            }
            expected.insert(expected.end(), 3, 0);
        }
        EXPECT_EQ(std::vector<uint8_t>(h.begin() + 1078, h.end()), expected);
    }
}

TEST_F(Export3dsTest, MissingAndUnreadableEntriesAreLoggedAndTheRestWritten) {
    Model* model =
        level.NewModel(0x40, {ExportFixture::Textured(99, level.NewTexture(false)),
                              ExportFixture::Textured(kTruncatedEntry, level.NewTexture(false)),
                              ExportFixture::Textured(kPlainEntry, level.NewTexture(false))});
    // Entry 99 is not found and entry 4 cannot be read. Each counts as one failed image, but
    // neither stops the model file or the third image.
    Export3dsResult result = Run({level.NewInstance(model, 1, {})});
    EXPECT_TRUE(result.modelWritten);
    EXPECT_EQ(result.imagesWritten, 1);
    EXPECT_EQ(result.imagesFailed, 2);
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"00000t2.bmp", "out.3ds"}));
    std::string log = LogText();
    EXPECT_NE(log.find("Write3ds: texture 99 not found"), std::string::npos) << log;
    EXPECT_NE(log.find("Write3ds: texture 4 could not be read"), std::string::npos) << log;
}

TEST_F(Export3dsTest, UnwritableTargetsWriteNothingAndSayWhy) {
    Model* model =
        level.NewModel(0x50, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))});
    Instance* i = level.NewInstance(model, 1, {});
    // Two known bytes show later that the refused file was not truncated. As root the write would
    // succeed, so the test needs an ordinary user.
    WriteFileBytes(out.Path("ro.3ds"), {1, 2});
    ::chmod(out.Path("ro.3ds").c_str(), 0444);
    for (const std::string name : {"missing/out.3ds", "ro.3ds"}) {
        platform.Reset();
        titles.clear();
        Export3dsResult result = Run({i}, name);
        EXPECT_FALSE(result.modelWritten) << name;
        EXPECT_NE(result.error.find(out.Path(name)), std::string::npos) << result.error;
        // The caller reports it (the window in a box, grelltool on stderr), once.
        EXPECT_TRUE(platform.MessageBoxes().empty()) << name;
        // The title has to be put back on the failing path too.
        EXPECT_EQ(titles.back(), "<restored>");
    }
    // No image may be left either: the texture of the selection would have produced 00000t2.bmp.
    EXPECT_EQ(out.Files(), std::vector<std::string>{"ro.3ds"});
    EXPECT_EQ(ReadFileBytes(out.Path("ro.3ds")), (std::vector<uint8_t>{1, 2}));
}

TEST_F(Export3dsTest, WithoutHooksOfItsOwnTheExportShowsItsProgressInTheWindowTitle) {
    // SetUp installed title hooks; without this they would receive the titles instead of the
    // window.
    ResetExportTitleHooks();
    std::vector<std::string> windowTitles;
    WindowTitleHooks hooks;
    hooks.set = [&](const std::string& t) { windowTitles.push_back(t); };
    hooks.restore = [&] { windowTitles.push_back("<restored>"); };
    SetWindowTitleHooks(hooks);
    Model* model =
        level.NewModel(0x60, {ExportFixture::Textured(kPlainEntry, level.NewTexture(false))});
    Run({level.NewInstance(model, 1, {})});
    // The hooks refer to the local windowTitles, so they are removed before it goes out of scope.
    SetWindowTitleHooks({});
    EXPECT_EQ(windowTitles,
              (std::vector<std::string>{"Exporting 3DS file '" + out.Path("out.3ds") + "'",
                                        "Exporting image '" + out.Path("00000t2.bmp") + "'",
                                        "<restored>"}));
}

TEST_F(Export3dsTest, EmptySelectionGivesAnEmptyButValidFile) {
    Run({});
    ChunkNode root = Tree();
    // An empty selection still gets the main chunk 4D4D with its mesh part 3D3D and keyframe part
    // B000, but no object and no node.
    EXPECT_EQ(root.Shape(), "4D4D{0002,3D3D{3D3E},B000{B00A,B008,B009}}");
}

TEST(MeshParts, SmallModelIsOnePieceAsItIs) {
    ExportFixture level;
    // Three faces with three vertices each give nine; the one added below makes ten, and the last
    // face ends at index 8.
    Model* model = level.NewModel(1, {}, 3);
    model->vertices.emplace_back();  // an unused vertex stays
    std::vector<MeshPart> parts = SplitIntoMeshParts(*model);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].points.size(), 10u);
    EXPECT_EQ(parts[0].faces.size(), 3u);
    EXPECT_EQ(parts[0].faces[2].c, 8);
}

TEST(MeshParts, LargeModelSplitsIntoPiecesThatFitAndKeepEveryFace) {
    ExportFixture level;
    // A strip where neighbouring faces share vertices: 20 faces over 22 vertices.
    Model* model = level.NewModel(1, {ModelMaterial{}, ModelMaterial{}}, 0);
    for (int i = 0; i < 22; ++i) {
        ModelVertex v;
        // x and u both carry the vertex number, so a vertex can be recognised after it was
        // renumbered in a part.
        v.position = {float(i), float(i % 2), 0};
        v.u = float(i);
        model->vertices.push_back(v);
    }
    // Face f uses vertices f to f + 2, so the last face, 19, needs vertex 21.
    for (uint32_t f = 0; f < 20; ++f) {
        ModelFace face;
        face.vertex[0] = f;
        face.vertex[1] = f + 1;
        face.vertex[2] = f + 2;
        face.material = int32_t(f % 2);
        model->faces.push_back(face);
    }
    // A run of k neighbouring faces uses k + 2 vertices, so a part of 8 points holds at most 6 of
    // them and 20 faces cannot fit in one.
    const uint32_t limit = 8;
    std::vector<MeshPart> parts = SplitIntoMeshParts(*model, limit);
    ASSERT_GT(parts.size(), 1u);
    // Counts on across the parts, so the faces must come in the model's order with none lost or
    // repeated.
    size_t face = 0;
    for (const MeshPart& p : parts) {
        EXPECT_LE(p.points.size(), limit);
        EXPECT_LE(p.faces.size(), limit);
        ASSERT_EQ(p.texCoords.size(), p.points.size());
        for (size_t j = 0; j < p.faces.size(); ++j, ++face) {
            const ModelFace& original = model->faces[face];
            const uint16_t idx[3] = {p.faces[j].a, p.faces[j].b, p.faces[j].c};
            for (int k = 0; k < 3; ++k) {
                ASSERT_LT(idx[k], p.points.size());
                EXPECT_EQ(p.points[idx[k]].x, model->vertices[original.vertex[k]].position.x);
                EXPECT_EQ(p.texCoords[idx[k]].u, model->vertices[original.vertex[k]].u);
            }
            EXPECT_EQ(p.faceMaterials[j], original.material);
        }
    }
    EXPECT_EQ(face, model->faces.size());
}

TEST(MeshNames, FollowTheBlockNumberAndIndexInHex) {
    Model m;
    // Only the low 24 bits of the handle go into a name: 0xFF123456 gives 123456, and 0x1a3 is
    // padded to four digits.
    m.handle = int32_t(0xFF123456u);
    EXPECT_EQ(MeshObjectName(m), "o123456");
    EXPECT_EQ(MaterialName(m, 0x1f), "m123456-1f");
    EXPECT_EQ(MeshPartName(m, 2), "o123456_2");
    m.handle = 0x1a3;
    EXPECT_EQ(MaterialName(m, 300), "m01a3-12c");
    EXPECT_EQ(NodeInstanceName(0xabcde), "iabcde");
    // Image names count in decimal with at least five digits, so 123456 stays whole.
    EXPECT_EQ(ColourImageName(7), "00007t2.bmp");
    EXPECT_EQ(OpacityImageName(123456), "123456o8.bmp");
    EXPECT_EQ(BumpImageName(0), "00000b8.bmp");
}
