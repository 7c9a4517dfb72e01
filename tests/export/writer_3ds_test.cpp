/*
 * Checks the 3DS writer byte by byte, mostly on output kept in memory that is parsed back into a
 * chunk tree. Begin calls open nested chunks and End calls close them, and a chunk's length is
 * known only once its contents are complete, so calls must be properly nested. Close3dsFile
 * finishes the output, closes chunks still open and, for a real path, puts the file in place. The
 * tests cover the normal layout, misuse of the call order and targets that can't be opened.
 */
#include "export/writer_3ds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export_test_util.h"

// One material without maps, one object of 3 points, 3 texture coordinates and 1 face, and
// one node placing it.
static void WriteOneMaterialOneObject(Writer3ds& w) {
    w.BeginMeshData();
    w.BeginMaterial("m0001-00");
    w.WriteMaterialColour(MaterialColourKind::Ambient, 255, 255, 255);
    w.WriteMaterialColour(MaterialColourKind::Diffuse, 255, 255, 255);
    w.WriteMaterialColour(MaterialColourKind::Specular, 0, 0, 0);
    w.EndMaterial();
    w.BeginObject("o0001");
    w.BeginTriMesh();
    w.WritePoints({{0, 0, 0}, {1, 0, 0}, {0, 2, 3}});
    w.WriteTexCoords({{0, 0}, {1, 0}, {0, 1}});
    w.BeginFaces({{0, 1, 2}});
    // The material group is a child of the face chunk, so it is written between BeginFaces and
    // EndFaces. Its list holds face indices, here just face 0.
    w.WriteMaterialGroup("m0001-00", {0});
    w.EndFaces();
    w.WriteMeshMatrix({0, 0, 0});
    w.EndTriMesh();
    w.EndObject();
    w.EndMeshData();
    w.BeginKeyframes();
    // The node names its mesh by the object name, so the second argument must match the one given
    // to BeginObject.
    w.BeginNode("i0007", "o0001");
    w.WritePositionKey(1.5f, -2, 3);
    w.WriteScaleKey(2, 2, 2);
    w.WriteRotationKey(-0.5f, {0, 0, 1});
    w.EndNode();
    w.EndKeyframes();
}

TEST(Writer3ds, OneMaterialOneObjectHasTheExpectedTreeAndExactLengths) {
    Writer3ds w;
    w.Open3dsInMemory();
    WriteOneMaterialOneObject(w);
    ASSERT_TRUE(w.Close3dsFile());
    const std::vector<uint8_t>& bytes = w.Bytes();

    // ParseChunkTree only succeeds when every length equals the distance to its chunk's end.
    std::optional<ChunkNode> root = ParseChunkTree(bytes);
    ASSERT_TRUE(root);
    // Shape lists chunk ids in file order with children in braces, so this one string fixes both
    // nesting and order. The version chunk 0002 comes first, and the rotation track B021 follows
    // the scale track B022.
    EXPECT_EQ(root->Shape(),
              "4D4D{0002,3D3D{3D3E,AFFF{A000,A010{0011,0012},A020{0011,0012},A030{0011,0012}},"
              "4000{4100{4110,4140,4120{4130},4160}}},"
              "B000{B00A,B008,B009,B002{B030,B010,B011,B020,B022,B021}}}");
    EXPECT_EQ(root->length, bytes.size());

    const ChunkNode& mdata = *root->Find(MDATA);
    const ChunkNode& mat = *mdata.Find(MAT_ENTRY);
    // A 6-byte header and two colour chunks of 6 + 3 bytes each make 24. Both colour chunks carry
    // the same three bytes.
    EXPECT_EQ(mat.Find(MAT_AMBIENT)->length, 24u);
    EXPECT_EQ(mat.Find(MAT_SPECULAR)->children[1].data, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(mat.Find(MAT_DIFFUSE)->children[0].data, (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(NameAt(mat.Find(MAT_NAME)->data), "m0001-00");
    EXPECT_EQ(U32At(root->Find(M3D_VERSION)->data, 0), 3u);
    EXPECT_EQ(U32At(mdata.Find(MESH_VERSION)->data, 0), 3u);

    const ChunkNode& object = *mdata.Find(NAMED_OBJECT);
    EXPECT_EQ(NameAt(object.data), "o0001");
    const ChunkNode& mesh = *object.Find(N_TRI_OBJECT);
    const ChunkNode& points = *mesh.Find(POINT_ARRAY);
    // 6 bytes of header, 2 of count and 3 points of 12 bytes make 44.
    EXPECT_EQ(points.length, 44u);
    EXPECT_EQ(U16At(points.data, 0), 3);
    // The count takes 2 bytes, and the third point's y is float number 7 counting from 0, so it
    // starts at byte 30.
    EXPECT_EQ(FloatAt(points.data, 2 + 4 * 7), 2.0f);  // third point's y
    EXPECT_EQ(mesh.Find(TEX_VERTS)->length, 6u + 2 + 3 * 8);
    const ChunkNode& faces = *mesh.Find(FACE_ARRAY);
    // Little-endian words: one face, its corners 0, 1 and 2, then the word 7 that closes each face
    // record.
    EXPECT_EQ(faces.data, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 2, 0, 7, 0}));
    const ChunkNode& group = *faces.Find(MSH_MAT_GROUP);
    EXPECT_EQ(NameAt(group.data), "m0001-00");
    // "m0001-00" is 8 characters plus its terminating zero, so the count starts at byte 9 and the
    // first face index at byte 11.
    EXPECT_EQ(U16At(group.data, 9), 1);  // count after the 9-byte name
    EXPECT_EQ(U16At(group.data, 11), 0);
    const ChunkNode& matrix = *mesh.Find(MESH_MATRIX);
    ASSERT_EQ(matrix.data.size(), 48u);
    // The matrix is twelve floats: three unit axes followed by the origin.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(FloatAt(matrix.data, 4 * i), identity[i]) << i;

    const ChunkNode& kf = *root->Find(KFDATA);
    EXPECT_EQ(kf.Find(KFHDR)->data, (std::vector<uint8_t>{5, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(kf.Find(KFSEG)->data, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(kf.Find(KFCURTIME)->data, (std::vector<uint8_t>{0, 0, 0, 0}));
    const ChunkNode& node = *kf.Find(OBJECT_NODE_TAG);
    EXPECT_EQ(node.Find(NODE_ID)->data, (std::vector<uint8_t>{0, 0}));
    const std::vector<uint8_t>& hdr = node.Find(NODE_HDR)->data;
    EXPECT_EQ(NameAt(hdr), "o0001");
    // The name "o0001" and its zero take 6 bytes. Three words follow: 0x4000, 0 and 0xFFFF, the
    // last being the format's parent value for a node without a parent.
    EXPECT_EQ(std::vector<uint8_t>(hdr.begin() + 6, hdr.end()),
              (std::vector<uint8_t>{0x00, 0x40, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(NameAt(node.Find(INSTANCE_NAME)->data), "i0007");

    // Track header: u16 flags, two u32 0, u32 key count 1, key frame 0, key flags 0.
    const std::vector<uint8_t> trackHeader = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ChunkNode& pos = *node.Find(POS_TRACK_TAG);
    const ChunkNode& scl = *node.Find(SCL_TRACK_TAG);
    const ChunkNode& rot = *node.Find(ROT_TRACK_TAG);
    // A track is 6 bytes of chunk header, 20 of track header and key start, and the values: 12
    // bytes for three floats give 38, and 16 for the rotation's four give 42.
    EXPECT_EQ(pos.length, 38u);
    EXPECT_EQ(scl.length, 38u);
    EXPECT_EQ(rot.length, 42u);
    for (const ChunkNode* track : {&pos, &scl, &rot}) {
        EXPECT_EQ(std::vector<uint8_t>(track->data.begin(), track->data.begin() + 20), trackHeader);
    }
    EXPECT_EQ(FloatAt(pos.data, 20), 1.5f);
    EXPECT_EQ(FloatAt(pos.data, 24), -2.0f);
    EXPECT_EQ(FloatAt(scl.data, 28), 2.0f);
    // A rotation key stores its angle first and the axis after it, so the axis z is at 20 + 3 * 4
    // = 32.
    EXPECT_EQ(FloatAt(rot.data, 20), -0.5f);
    EXPECT_EQ(FloatAt(rot.data, 32), 1.0f);
}

TEST(Writer3ds, MapsHoldPercentageAndFileName) {
    Writer3ds w;
    w.Open3dsInMemory();
    w.BeginMeshData();
    w.BeginMaterial("m");
    w.WriteMap(MapKind::Texture, "00012t2.bmp");
    w.WriteMap(MapKind::Opacity, "00012o8.bmp");
    w.WriteMap(MapKind::Bump, "00012b8.bmp");
    w.EndMaterial();
    w.EndMeshData();
    ASSERT_TRUE(w.Close3dsFile());
    std::optional<ChunkNode> root = ParseChunkTree(w.Bytes());
    ASSERT_TRUE(root);
    const ChunkNode& mat = *root->Find(MDATA)->Find(MAT_ENTRY);
    const std::pair<uint16_t, const char*> maps[] = {
        {MAT_TEXMAP, "00012t2.bmp"}, {MAT_OPACMAP, "00012o8.bmp"}, {MAT_BUMPMAP, "00012b8.bmp"}};
    for (auto [id, name] : maps) {
        const ChunkNode* map = mat.Find(id);
        ASSERT_TRUE(map) << id;
        ASSERT_EQ(map->children.size(), 2u);
        EXPECT_EQ(map->children[0].id, INT_PERCENTAGE);
        // The percentage is a little-endian 16-bit 100, full strength.
        EXPECT_EQ(map->children[0].data, (std::vector<uint8_t>{100, 0}));
        EXPECT_EQ(map->children[1].id, MAT_MAPNAME);
        EXPECT_EQ(NameAt(map->children[1].data), name);
        // The name is stored with its terminating zero and nothing more: 11 characters give 12
        // bytes.
        EXPECT_EQ(map->children[1].data.size(), std::string(name).size() + 1);
    }
}

TEST(Writer3ds, SecondBeginObjectIsRefusedWithTheMessage) {
    Writer3ds w;
    w.Open3dsInMemory();
    w.BeginMeshData();
    w.BeginObject("o0001");
    testing::internal::CaptureStderr();
    w.BeginObject("o0002");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Must end object yourself before starting new one.\n");
    // The refused call opened nothing, so this single EndObject closes o0001. Had o0002 been
    // started, the tree parsed below would contain it.
    w.EndObject();
    // Once the first is closed, a new object may start.
    testing::internal::CaptureStderr();
    w.BeginObject("o0003");
    w.EndObject();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    w.EndMeshData();
    ASSERT_TRUE(w.Close3dsFile());
    std::optional<ChunkNode> root = ParseChunkTree(w.Bytes());
    ASSERT_TRUE(root);
    const ChunkNode& mdata = *root->Find(MDATA);
    ASSERT_EQ(mdata.Count(NAMED_OBJECT), 2u);
    EXPECT_EQ(NameAt(mdata.Find(NAMED_OBJECT, 0)->data), "o0001");
    EXPECT_EQ(NameAt(mdata.Find(NAMED_OBJECT, 1)->data), "o0003");
}

TEST(Writer3ds, ChunksLeftOpenAreClosedSoTheFileStaysReadable) {
    Writer3ds w;
    w.Open3dsInMemory();
    w.BeginMeshData();
    w.BeginObject("o");
    w.BeginTriMesh();
    // An empty face list still produces a face chunk, so four levels below the root are left open
    // for the close to finish.
    w.BeginFaces({});
    w.EndKeyframes();  // never opened: must not patch anything
    ASSERT_TRUE(w.Close3dsFile());
    std::optional<ChunkNode> root = ParseChunkTree(w.Bytes());
    ASSERT_TRUE(root);
    // Each open chunk got its length, or parsing would have failed, and the stray EndKeyframes
    // added no keyframe chunk.
    EXPECT_EQ(root->Shape(), "4D4D{0002,3D3D{3D3E,4000{4100{4120}}}}");
}

TEST(Writer3ds, WritesTheFileOnlyWhenClosed) {
    ScratchDir dir;
    std::string path = dir.Path("out.3ds");
    Writer3ds w;
    ASSERT_TRUE(w.Open3dsFile(path));
    WriteOneMaterialOneObject(w);
    // The path has been opened and everything written, yet nothing may exist there until the
    // close.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(w.Close3dsFile());
    // The bytes stay available after the close and equal what is on disk.
    EXPECT_EQ(ReadFileBytes(path), w.Bytes());
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.3ds"});
}

TEST(Writer3ds, OpenFailsForTargetsThatCannotBeWritten) {
    ScratchDir dir;
    WriteFileBytes(dir.Path("plain"), {1});
    WriteFileBytes(dir.Path("readonly.3ds"), {1, 2, 3});
    ::chmod(dir.Path("readonly.3ds").c_str(), 0444);
    std::filesystem::create_directory(dir.Path("folder.3ds"));
    const std::string bad[] = {dir.Path("missing/out.3ds"), dir.Path("plain/out.3ds"),
                               dir.Path("readonly.3ds"), dir.Path("folder.3ds"), ""};
    for (const std::string& path : bad) {
        Writer3ds w;
        EXPECT_FALSE(w.Open3dsFile(path)) << path;
    }
    // A refused open must leave the existing file's content alone and, as the listing below shows,
    // create nothing new.
    EXPECT_EQ(ReadFileBytes(dir.Path("readonly.3ds")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"folder.3ds", "plain", "readonly.3ds"}));
}
