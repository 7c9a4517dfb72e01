/*
 * Builds small geometries of both kinds in memory, decodes them and checks the resulting Model:
 * triangles, vertices, materials, parameters, counters and random colours. Corners reduces the
 * faces to index triples, so the expected lists also fix the order in which triangles are emitted
 * and the order of corners within each. Handles come from the ModelBuilder and must exist before
 * the block file is loaded. Decode loads only while `grf` is empty, so a test that adds a block
 * after its first decode has to reset `grf`.
 */
#include "levelfiles/model_decode.h"

#include <gmock/gmock.h>

#include "model_test_env.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Tri = std::array<uint32_t, 3>;

// Faces of n corners are cut from both ends towards the middle into n - 2 triangles.
TEST_F(ModelTest, Type2FacesSplitInZigZagFromBothEnds) {
    struct Case {
        uint32_t n;
        std::vector<Tri> triangles;
    };
    // After the first triangle the high end steps down and the low end steps up in turn. For six
    // corners: 0,1,5 starts; the high end moves from 5 to 4 and gives 1,4,5; the low end moves
    // from 1 to 2 and gives 1,2,4; the high end moves to 3 and gives 2,3,4. The indices rise
    // within each triple, so all pieces keep the winding of the polygon.
    const std::vector<Case> cases = {
        {3, {{0, 1, 2}}},
        {4, {{0, 1, 3}, {1, 2, 3}}},
        {5, {{0, 1, 4}, {1, 3, 4}, {1, 2, 3}}},
        {6, {{0, 1, 5}, {1, 4, 5}, {1, 2, 4}, {2, 3, 4}}},
        {7, {{0, 1, 6}, {1, 5, 6}, {1, 2, 5}, {2, 4, 5}, {2, 3, 4}}},
        {8, {{0, 1, 7}, {1, 6, 7}, {1, 2, 6}, {2, 5, 6}, {2, 3, 5}, {3, 4, 5}}},
    };
    for (const Case& c : cases) {
        // Nine entries are enough for the largest polygon here, whose corners run from 0 to 7.
        Type2Geometry g = Type2Entries(9);
        std::vector<uint32_t> corners;
        for (uint32_t i = 0; i < c.n; ++i)
            corners.push_back(i);
        g.faces.push_back(Face(corners));
        const uint32_t handle = models.AddType2("poly" + std::to_string(c.n), g);
        // Empties the pointer so that Decode builds and loads the file again; the file loaded for
        // the previous case does not contain the block just added.
        grf.reset();
        const Model* model = Decode(handle);
        ASSERT_NE(model, nullptr) << c.n;
        EXPECT_EQ(Corners(*model), c.triangles) << c.n << " corners";
    }
    EXPECT_TRUE(platform.MessageBoxes().empty());
}

TEST_F(ModelTest, Type2FacesAreEmittedOnePassPerMaterial) {
    Type2Geometry g = Type2Entries(9);
    g.faces = {Face({0, 1, 2}, 1), Face({3, 4, 5}, 0), Face({6, 7, 8}, 1)};
    const Model* model = Decode(models.AddType2("m", g, {{"a", "", ""}, {"b", "", ""}}));
    ASSERT_NE(model, nullptr);
    // The pass for material 0 takes the second face, then the pass for material 1 takes the first
    // and third in their file order. The triangle order therefore differs from the face order.
    EXPECT_THAT(Corners(*model), ElementsAre(Tri{3, 4, 5}, Tri{0, 1, 2}, Tri{6, 7, 8}));
    EXPECT_EQ(model->faces[0].material, 0);
    EXPECT_EQ(model->faces[1].material, 1);
    EXPECT_EQ(model->faces[2].material, 1);
}

TEST_F(ModelTest, Type2VerticesComeFromTheNormalList) {
    Type2Geometry g;
    g.referencePoint = {1.5f, -2.0f, 3.25f};
    g.positions = {{1, 2, 3}, {4, 5, 6}};
    for (uint32_t i = 0; i < 3; ++i) {
        Type2NormalEntry e;
        e.position = i == 1 ? 0 : 1;  // entries may share and reorder positions
        e.normal = {0.0f, static_cast<float>(i), 1.0f};
        e.u = 0.1f * static_cast<float>(i);
        e.v = 0.5f;
        g.normals.push_back(e);
    }
    g.faces = {Face({2, 1, 0})};
    const uint32_t handle = models.AddType2("Crate_big", g);
    const Model* model = Decode(handle);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, "Crate_big");
    EXPECT_EQ(model->handle, static_cast<int32_t>(handle));
    EXPECT_EQ(model->geometryKind, 2);
    EXPECT_EQ(model->referencePoint, (Vec3{1.5f, -2.0f, 3.25f}));
    ASSERT_EQ(model->vertices.size(), 3u);
    // Vertex i is made from normal entry i, which names its position: entry 0 names position 1,
    // hence 4,5,6, and entry 1 names position 0, hence 1,2,3.
    EXPECT_EQ(model->vertices[0].position, (Vec3{4, 5, 6}));
    EXPECT_EQ(model->vertices[1].position, (Vec3{1, 2, 3}));
    EXPECT_EQ(model->vertices[2].normal, (Vec3{0, 2, 1}));
    EXPECT_FLOAT_EQ(model->vertices[2].u, 0.2f);
    EXPECT_FLOAT_EQ(model->vertices[2].v, 0.5f);
    EXPECT_THAT(Corners(*model), ElementsAre(Tri{2, 1, 0}));
}

TEST_F(ModelTest, ModelWithoutMappingHasOnePinkMaterialAndDefaultParameters) {
    Type2Geometry g = Type2Entries(3);
    // Material 7 exists nowhere. Without a mapping the face must still be emitted, with its index
    // replaced by 0.
    g.faces = {Face({0, 1, 2}, 7)};
    const Model* model = Decode(models.AddType2("plain", g));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->materials.size(), 1u);
    const ModelMaterial& m = model->materials[0];
    EXPECT_EQ(m.textured, 0);
    EXPECT_EQ(m.texture, nullptr);
    EXPECT_THAT(m.colour, ElementsAre(1.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_THAT(model->materialParameters, ElementsAre(50, 50, 50, 100, 0));
    EXPECT_EQ(model->faces[0].material, 0);  // every triangle uses the one material
}

TEST_F(ModelTest, FourByteMappingSelectsType2WhateverGeometryWord1Says) {
    Type2Geometry g = Type2Entries(3);
    g.word1 = 0;  // without a mapping block this would mean type 1
    g.faces = {Face({0, 1, 2})};
    const Model* model = Decode(models.AddType2("m", g, {{"t", "", ""}}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->geometryKind, 2);
    // The parameters now come from the mapping block instead of the defaults 50, 50, 50, 100, 0.
    EXPECT_THAT(model->materialParameters, ElementsAreArray(kFixtureMaterialParameters));
}

TEST_F(ModelTest, Type1WithoutMappingUsesPositionIndicesAsVertices) {
    Type1Geometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    g.corners = {{0, 1, 2}, {3, 2, 1}};
    // Each normal carries its running corner number in z, so a vertex's normal tells which corner
    // wrote it last. Vertex 2 is named by corner 2 and again by corner 4, the middle of the second
    // face, and so ends with 4.
    for (int i = 0; i < 6; ++i)
        g.cornerNormals.push_back({0, 0, static_cast<float>(i)});
    const Model* model = Decode(models.AddType1("t1", g));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->geometryKind, 1);
    // The array is sized from the faces, not from the four positions, so slots 4 and 5 exist
    // although no corner refers to them.
    ASSERT_EQ(model->vertices.size(), 6u);  // 3 per face
    EXPECT_THAT(Corners(*model), ElementsAre(Tri{0, 1, 2}, Tri{3, 2, 1}));
    EXPECT_EQ(model->vertices[3].position, (Vec3{0, 0, 1}));
    // A vertex shared by two corners keeps the normal of the last corner written.
    EXPECT_EQ(model->vertices[2].normal, (Vec3{0, 0, 4}));
    // Corners 1 and 5 both name vertex 1, and the later one wins.
    EXPECT_EQ(model->vertices[1].normal, (Vec3{0, 0, 5}));
    EXPECT_EQ(model->vertices[5].position, (Vec3{}));  // never named by a corner
    EXPECT_EQ(model->vertices[0].u, 0.0f);
    EXPECT_EQ(model->referencePoint, (Vec3{}));
    EXPECT_THAT(model->materialParameters, ElementsAre(50, 50, 50, 100, 0));
}

TEST_F(ModelTest, Type1MappingGivesVerticesTextureCoordinatesAndMaterials) {
    Type1Geometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.corners = {{0, 1, 2}, {2, 1, 0}, {0, 0, 0}};
    g.cornerNormals.assign(9, {1, 0, 0});
    Type1Mapping map;
    map.uv = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}};
    // These corners index the texture coordinates, while those of the geometry index the
    // positions; the two lists are paired slot by slot. In face 1, slot 0 joins coordinate 3 to
    // position 2.
    map.corners = {{0, 1, 2}, {3, 1, 0}, {0, 0, 0}};
    map.materials = {1, 9, -1};  // out-of-range indices fall back to material 0
    const Model* model = Decode(models.AddType1("t1m", g, &map, {{"a", "", ""}, {"b", "", ""}}));
    ASSERT_NE(model, nullptr);
    // One vertex per texture coordinate: four, although there are only three positions and nine
    // corners.
    ASSERT_EQ(model->vertices.size(), 4u);
    EXPECT_THAT(Corners(*model), ElementsAre(Tri{0, 1, 2}, Tri{3, 1, 0}, Tri{0, 0, 0}));
    EXPECT_EQ(model->vertices[3].position, (Vec3{0, 1, 0}));  // corner 0 of face 1 is position 2
    EXPECT_FLOAT_EQ(model->vertices[3].u, 0.5f);
    EXPECT_FLOAT_EQ(model->vertices[2].v, 1.0f);
    EXPECT_EQ(model->faces[0].material, 1);
    EXPECT_EQ(model->faces[1].material, 0);
    EXPECT_EQ(model->faces[2].material, 0);
    EXPECT_EQ(model->materials.size(), 2u);
}

TEST_F(ModelTest, Type1MappingWithoutTextureVerticesFallsBackToGeometryCorners) {
    Type1Geometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.corners = {{2, 1, 0}};
    Type1Mapping map;
    // With no texture coordinates these zeros must not be used as vertex indices. Had they been,
    // the triangle would come out as 0,0,0 instead of the geometry's 2,1,0.
    map.corners = {{0, 0, 0}};
    map.materials = {0};
    const Model* model = Decode(models.AddType1("t1c0", g, &map, {{"a", "", ""}}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->vertices.size(), 3u);
    EXPECT_THAT(Corners(*model), ElementsAre(Tri{2, 1, 0}));
    EXPECT_EQ(model->vertices[2].position, (Vec3{0, 1, 0}));
}

TEST_F(ModelTest, DecodeCountsTrianglesAndNeighboursWithTheSameMaterial) {
    Type2Geometry g = Type2Entries(9);
    // The passes give triangles of materials 0, 1, 1, 1 (the quad makes two).
    g.faces = {Face({0, 1, 2}, 1), Face({3, 4, 5}, 0), Face({6, 7, 8, 0}, 1)};
    ASSERT_NE(Decode(models.AddType2("a", g, {{"x", "", ""}, {"y", "", ""}})), nullptr);
    EXPECT_EQ(gVisibleTris.value, 4);
    EXPECT_EQ(gTotalTris.value, 4);
    EXPECT_EQ(gNeighbourTriTex.value, 2);  // triangles 3 and 4 follow one of material 1

    Type2Geometry h = Type2Entries(3);
    h.faces = {Face({0, 1, 2})};
    // Forces a reload so that the second model's block is in the file.
    grf.reset();
    ASSERT_NE(Decode(models.AddType2("b", h)), nullptr);
    // The counters run on across models: four triangles from the first and one from the second.
    // The single triangle adds nothing to the neighbour count.
    EXPECT_EQ(gVisibleTris.value, 5);
    EXPECT_EQ(gTotalTris.value, 5);
    EXPECT_EQ(gNeighbourTriTex.value, 2);
}

TEST_F(ModelTest, MaterialColoursComeFromThePortableGeneratorInOrder) {
    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    const Model* model = Decode(models.AddType2("m", g, {{"", "a", ""}, {"", "b", ""}}));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->materials.size(), 2u);
    // The generator starts 41, 18467, 6334, 26500, 19169, 15724: green takes the first of
    // each three, red the second, blue the third.
    auto channel = [](int r) { return static_cast<float>(0.2 + 0.6 * r / 32767.0); };
    // The channel formula maps the generator's range 0 to 32767 onto 0.2 to 0.8, so 41 gives about
    // 0.201 and 18467 about 0.538. The comparison is exact, so it depends on computing in double
    // and narrowing to float once at the end.
    EXPECT_THAT(model->materials[0].colour,
                ElementsAre(channel(18467), channel(41), channel(6334), 1.0f));
    // The second material goes on where the first stopped, so its green takes the fourth value,
    // 26500. An extra draw anywhere before it would shift these colours.
    EXPECT_THAT(model->materials[1].colour,
                ElementsAre(channel(19169), channel(26500), channel(15724), 1.0f));
}
