// grelltool export-3ds on a small level written to disk: the tool loads it as the window
// does, selects by name and writes the same files as the window's export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "export/export_test_util.h"
#include "export/writer_3ds.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/texture_id.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"
#include "scene/scene_build_fixture.h"

class GrelltoolExport3ds : public testing::Test {
protected:
    void SetUp() override {
        // Keep the user's own game settings out of the level location.
        ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
        SceneLevel level;
        crate = level.models.AddType2("crate", Type2Quad(), {{"wood", "", ""}});
        level.Place(crate, "crateA", -1, {10, 0, 0});
        level.Place(crate, "crateB", -1, {20, 2, 0}, {0, 0, 0.5f}, 2.0f);
        level.grf.AddNamedBlock(9, ".valuetable", level.values.Build());
        level.grf.AddNamedBlock(8, ".region", RegionPayload(level.region));
        WriteFileBytes(dir.Path("level.grf"), level.grf.Build());

        PidBuilder pid;
        int32_t pal = pid.AddPalette({{255, 0, 0}, {0, 255, 0}});
        pid.AddEntry(PidBuilder::Entry(TextureId(0x3F800000u, "wood", ""), 2, 2, 8, pal),
                     {0, 1, 1, 0});
        ASSERT_TRUE(pid.Write(dir.Path("level-130.pid"), dir.Path("level-130.swp")));
    }

    std::vector<std::string> NodeNames(const std::string& path) {
        std::vector<std::string> names;
        std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(path));
        EXPECT_TRUE(root);
        if (!root)
            return names;
        const ChunkNode* kf = root->Find(KFDATA);
        for (size_t i = 0; kf && kf->Find(OBJECT_NODE_TAG, i); ++i) {
            const ChunkNode& n = *kf->Find(OBJECT_NODE_TAG, i);
            names.push_back(NameAt(n.Find(NODE_HDR)->data) + " " +
                            NameAt(n.Find(INSTANCE_NAME)->data) +
                            " x=" + std::to_string(FloatAt(n.Find(POS_TRACK_TAG)->data, 20)));
        }
        return names;
    }

    // "o%04x" of the model block's number.
    std::string MeshName() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "o%04x", crate & 0xFFFFFFu);
        return buf;
    }

    ScratchDir dir;
    uint32_t crate = 0;
};

TEST_F(GrelltoolExport3ds, ExportsEveryObjectCentredByDefault) {
    ToolResult r =
        RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("out/all")});
    // The output folder does not exist yet: a clear failure, nothing written.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no such folder '" + dir.Path("out") + "'"), std::string::npos) << r.err;

    std::filesystem::create_directory(dir.Path("out"));
    r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("out/all")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(NodeNames(dir.Path("out/all.3ds")),
              (std::vector<std::string>{MeshName() + " i0000 x=-5.000000",
                                        MeshName() + " i0001 x=5.000000"}));
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("out"))) {
        files.push_back(e.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"00000t2.bmp", "all.3ds"}));
}

TEST_F(GrelltoolExport3ds, SelectsByNameAndKeepsGameCoordinates) {
    ToolResult r =
        RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("one.3ds"),
                      "--select", "crateB", "--no-center", "--detail", "high"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> nodes = NodeNames(dir.Path("one.3ds"));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_NE(nodes[0].find(" i0001 x=20.000000"), std::string::npos) << nodes[0];

    r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("two.3ds"),
                      "--select", "crateB", "--select", "crateA"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nodes = NodeNames(dir.Path("two.3ds"));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_NE(nodes[0].find(" i0001 "), std::string::npos);  // in the order given
    EXPECT_NE(nodes[1].find(" i0000 "), std::string::npos);
}

TEST_F(GrelltoolExport3ds, UnknownNameIsAnErrorThatNamesIt) {
    ToolResult r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out",
                                 dir.Path("x.3ds"), "--select", "crateA", "--select", "barrel"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("'barrel'"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.3ds")));

    r = RunGrelltool(
        {"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("x.3ds"), "--detail", "ultra"});
    EXPECT_NE(r.exitCode, 0);
}

// The large sample level's whole object list, as the tool exports it, opens in both readers
// with every node and mesh we wrote.
TEST(GrelltoolExport3dsSample, LargeLevelOpensInLib3dsAndAssimp) {
    ScratchDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
    ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
    std::string error;
    ASSERT_TRUE(WriteSampleLevel(dir.Path(), SamplePreset::Large, &error)) << error;
    std::filesystem::create_directory(dir.Path("out"));
    const std::string path = dir.Path("out/level.3ds");
    ToolResult r = RunGrelltool({"export-3ds", dir.Path(kSampleSwpName), "--out", path,
                                 "--extract-bumpmaps", "--detail", "maximum", "--bumpmaps"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(path));
    ASSERT_TRUE(root);
    const size_t meshes = root->Find(MDATA)->Count(NAMED_OBJECT);
    const size_t nodes = root->Find(KFDATA)->Count(OBJECT_NODE_TAG);
    EXPECT_GT(meshes, 100u);
    EXPECT_GT(nodes, 10000u);
    size_t images = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("out"))) {
        images += e.path().extension() == ".bmp";
    }
    EXPECT_GT(images, 10u);

    std::optional<std::string> dump = RunCommand("3dsdump -t -n '" + path + "'");
    if (dump) {
        size_t meshLines = 0, nodeLines = 0;
        std::istringstream lines(*dump);
        for (std::string line; std::getline(lines, line);) {
            meshLines += line.find(" vertices=") != std::string::npos;
            nodeLines += line.find("] (Object)") != std::string::npos;
        }
        EXPECT_EQ(meshLines, meshes);
        EXPECT_EQ(nodeLines, nodes);
    }
    std::optional<std::string> info = RunCommand("assimp info '" + path + "'");
    if (info) {
        EXPECT_NE(info->find("Node hierarchy:"), std::string::npos);
    }
}
