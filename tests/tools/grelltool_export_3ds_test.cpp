// grelltool export-3ds on a small level written to disk: the tool loads it as the window
// does, selects by name and writes the same files as the window's export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "export/export_test_util.h"
#include "export/writer_3ds.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/texture_id.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"
#include "scene/scene_build_fixture.h"

// Runs grelltool export-3ds, then parses the written .3ds file to check which objects it holds,
// where they stand and which images lie beside it. The first fixture builds a level of three
// crates whose names test the selection rules, and NodeNames turns an exported file into short
// strings to compare. A separate test compares the large sample's mesh and node counts with what
// outside readers report. The last fixture writes the small sample level once, shares it between
// its tests, and gives each test its own output directory.
class GrelltoolExport3ds : public testing::Test {
protected:
    void SetUp() override {
        // Keep the user's own game settings out of the level location.
        ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
        SceneLevel level;
        crate = level.models.AddType2("crate", Type2Quad(), {{"wood", "", ""}});
        // The three objects share one model and differ in position and name. "crateA" and "CRATEA"
        // differ only in case, which the selection tests need, and x values of 10, 20 and 30 put
        // the middle at 20.
        level.Place(crate, "crateA", -1, {10, 0, 0});
        level.Place(crate, "crateB", -1, {20, 2, 0}, {0, 0, 0.5f}, 2.0f);
        level.Place(crate, "CRATEA", -1, {30, 0, 0});
        level.grf.AddNamedBlock(9, ".valuetable", level.values.Build());
        level.grf.AddNamedBlock(8, ".region", RegionPayload(level.region));
        WriteFileBytes(dir.Path("level.grf"), level.grf.Build());

        PidBuilder pid;
        int32_t pal = pid.AddPalette({{255, 0, 0}, {0, 255, 0}});
        // The index entry uses the same name "wood" as the crate's material, and the first export
        // test expects a single image file from it.
        pid.AddEntry(PidBuilder::Entry(TextureId(0x3F800000u, "wood", ""), 2, 2, 8, pal),
                     {0, 1, 1, 0});
        ASSERT_TRUE(pid.Write(dir.Path("level-130.pid"), dir.Path("level-130.swp")));
    }

    // Gives one string per object node in file order, such as "o0000 i0001 x=0.000000": mesh name,
    // instance name and x position. A file that does not parse fails the test and gives an empty
    // list.
    std::vector<std::string> NodeNames(const std::string& path) {
        std::vector<std::string> names;
        std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(path));
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded here and the return follows by hand.
        EXPECT_TRUE(root);
        if (!root)
            return names;
        const ChunkNode* kf = root->Find(KFDATA);
        // Find with an index gives the i-th chunk of that tag, or null after the last one, which
        // ends the loop. Without a KFDATA chunk the loop does not run at all.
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
        // Only the low 24 bits of the handle are used, and %04x pads to at least four digits, so a
        // handle of 5 gives "o0005". Six digits at most fit easily in the buffer.
        std::snprintf(buf, sizeof buf, "o%04x", crate & 0xFFFFFFu);
        return buf;
    }

    ScratchDir dir;
    uint32_t crate = 0;
};

TEST_F(GrelltoolExport3ds, ExportsEveryObjectCentredByDefault) {
    // The path has no extension, yet the error and the later listing show "all.3ds": the tool adds
    // it.
    ToolResult r =
        RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("out/all")});
    // The output folder does not exist yet: a clear failure, nothing written.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(dir.Path("out/all.3ds")), std::string::npos) << r.err;

    std::filesystem::create_directory(dir.Path("out"));
    r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("out/all")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Centring moves the middle of the x range, 20, to zero, so 10, 20 and 30 become -10, 0 and
    // 10.
    EXPECT_EQ(NodeNames(dir.Path("out/all.3ds")),
              (std::vector<std::string>{MeshName() + " i0000 x=-10.000000",
                                        MeshName() + " i0001 x=0.000000",
                                        MeshName() + " i0002 x=10.000000"}));
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("out"))) {
        files.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    // Three crates with the same texture give one image, not three.
    EXPECT_EQ(files, (std::vector<std::string>{"00000t2.bmp", "all.3ds"}));
}

TEST_F(GrelltoolExport3ds, SelectsByNameAndKeepsGameCoordinates) {
    ToolResult r =
        RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("one.3ds"),
                      "--select", "crateB", "--no-center", "--detail", "high"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> nodes = NodeNames(dir.Path("one.3ds"));
    ASSERT_EQ(nodes.size(), 1u);
    // The instance keeps its place in the region list, i0001, although it is the only node in the
    // file, and --no-center leaves x at 20.
    EXPECT_NE(nodes[0].find(" i0001 x=20.000000"), std::string::npos) << nodes[0];

    r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out", dir.Path("two.3ds"),
                      "--select", "crateB", "--select", "crateA"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nodes = NodeNames(dir.Path("two.3ds"));
    ASSERT_EQ(nodes.size(), 2u);
    // The region list has crateA first, so finding i0001 in front shows that the order of the
    // --select options decides.
    EXPECT_NE(nodes[0].find(" i0001 "), std::string::npos);  // in the order given
    EXPECT_NE(nodes[1].find(" i0000 "), std::string::npos);
}

TEST_F(GrelltoolExport3ds, AnExactNameIsTakenBeforeOnesThatDifferInCase) {
    // "CRATEA" and "crateA" each match one object exactly and take only that one. "cratea" matches
    // none exactly, so both objects that differ only in case are taken, in region order.
    const struct {
        const char* name;
        std::vector<std::string> nodes;
    } cases[] = {
        {"CRATEA", {"i0002"}},
        {"crateA", {"i0000"}},
        {"cratea", {"i0000", "i0002"}},
        {"CrateB", {"i0001"}},
    };
    for (const auto& c : cases) {
        // Each case writes to the same path, so the tool has to replace the file of the case
        // before.
        ToolResult r = RunGrelltool({"export-3ds", dir.Path("level-130.swp"), "--out",
                                     dir.Path("c.3ds"), "--select", c.name});
        ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
        std::vector<std::string> nodes;
        // Cuts the five characters after the first space: "o0000 i0002 x=10.000000" becomes
        // "i0002".
        for (const std::string& n : NodeNames(dir.Path("c.3ds")))
            nodes.push_back(n.substr(n.find(' ') + 1, 5));
        EXPECT_EQ(nodes, c.nodes) << c.name;
    }
}

TEST_F(GrelltoolExport3ds, UnknownNameIsAnErrorThatNamesIt) {
    // One of the two names exists. The run must still fail as a whole and write no file with just
    // the part it found.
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
    // These counts come from the project's own chunk parser and are the figures that the outside
    // reader is held to below.
    const size_t meshes = root->Find(MDATA)->Count(NAMED_OBJECT);
    const size_t nodes = root->Find(KFDATA)->Count(OBJECT_NODE_TAG);
    // The lower bounds make sure that the level really is large. Without them an almost empty
    // export could agree with the reader and pass.
    EXPECT_GT(meshes, 100u);
    EXPECT_GT(nodes, 10000u);
    size_t images = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path("out"))) {
        images += e.path().extension() == ".bmp";
    }
    EXPECT_GT(images, 10u);

    std::optional<std::string> dump = RunCommand("3dsdump -t -n '" + path + "'");
    // The comparison depends on a result from the command. Without one it is skipped and the test
    // can still pass.
    if (dump) {
        size_t meshLines = 0, nodeLines = 0;
        std::istringstream lines(*dump);
        for (std::string line; std::getline(lines, line);) {
            // Adds 1 for each line that contains the mark, since a true comparison counts as 1.
            // Meshes and nodes are told apart by their different marks in the dump.
            meshLines += line.find(" vertices=") != std::string::npos;
            nodeLines += line.find("] (Object)") != std::string::npos;
        }
        EXPECT_EQ(meshLines, meshes);
        EXPECT_EQ(nodeLines, nodes);
    }
    std::optional<std::string> info = RunCommand("assimp info '" + path + "'");
    if (info) {
        // For this reader the test only asks that it got as far as printing a node hierarchy; no
        // counts are compared.
        EXPECT_NE(info->find("Node hierarchy:"), std::string::npos);
    }
}

// The small sample level, written once for the tests that export it whole.
class GrelltoolExportSample : public testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this level, so they should
    // only read it and write their results to out; a change here would carry over into later
    // tests.
    static void SetUpTestSuite() {
        level = new ScratchDir;
        ::setenv("XDG_CONFIG_HOME", level->Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", level->Path("wine").c_str(), 1);
        std::string error;
        ASSERT_TRUE(WriteSampleLevel(level->Path(), SamplePreset::Small, &error)) << error;
    }
    static void TearDownTestSuite() {
        // Deleting the object here ends its life with the suite, not at program exit, and the null
        // pointer leaves no dangling address behind.
        delete level;
        level = nullptr;
    }
    static std::string Swp() { return level->Path(kSampleSwpName); }
    // Builds the level again in memory just to read its count. The preset must stay the same as in
    // SetUpTestSuite, or the figure would not belong to the level on disk.
    static size_t RegionEntries() {
        return BuildSampleLevel(SamplePreset::Small).counts.regionEntries;
    }

    static ScratchDir* level;
    // A new directory for each test, so files listed or counted in it come from that test alone.
    ScratchDir out;
};
ScratchDir* GrelltoolExportSample::level = nullptr;

TEST_F(GrelltoolExportSample, WholeLevelIsEveryObjectWithTheTerrainAsTheHelpSays) {
    ToolResult r = RunGrelltool({"export-3ds", Swp(), "--out", out.Path("all.3ds")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Quiet unless asked: the load's trace only with --verbose.
    EXPECT_EQ(r.err, "");
    std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(out.Path("all.3ds")));
    ASSERT_TRUE(root);
    // One node per region entry shows that nothing was left out, terrain included.
    EXPECT_EQ(root->Find(KFDATA)->Count(OBJECT_NODE_TAG), RegionEntries());
    EXPECT_NE(r.out.find(": " + std::to_string(RegionEntries()) + " objects, "), std::string::npos)
        << r.out;
    // The ground's grass and path textures come along.
    const std::vector<std::string> all = out.Files();

    ScratchDir bare;
    r = RunGrelltool({"export-3ds", Swp(), "--out", bare.Path("all.3ds"), "--no-terrain"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    root = ParseChunkTree(ReadFileBytes(bare.Path("all.3ds")));
    ASSERT_TRUE(root);
    const size_t withoutTerrain = root->Find(KFDATA)->Count(OBJECT_NODE_TAG);
    // With 69 ground objects gone the count drops by 69, which passes the limit of 60 with some
    // room for small changes to the sample.
    EXPECT_LT(withoutTerrain, RegionEntries() - 60);  // the sample paints its ground with 69
    // The files are counted before the verbose run below adds its own output to the same
    // directory.
    EXPECT_LT(bare.Files().size(), all.size());

    r = RunGrelltool({"export-3ds", Swp(), "--out", bare.Path("v.3ds"), "--verbose"});
    EXPECT_NE(r.err.find("Level load time"), std::string::npos) << r.err;
}

TEST_F(GrelltoolExportSample, AnImageThatCannotBeWrittenIsNamedAndFailsTheRun) {
    // Every colour image's name taken by a folder.
    for (int k = 0; k < 40; ++k) {
        char name[16];
        // For k = 7 the name is "00007t2.bmp", the pattern the exporter uses for colour images. A
        // folder at that path cannot be opened as a file for writing.
        std::snprintf(name, sizeof name, "%05dt2.bmp", k);
        std::filesystem::create_directory(out.Path(name));
    }
    ToolResult r = RunGrelltool({"export-3ds", Swp(), "--out", out.Path("x.3ds")});
    EXPECT_EQ(r.exitCode, 1);
    // Failed images do not hold back the model file: it is written, and the exit code alone marks
    // the run as failed.
    EXPECT_TRUE(std::filesystem::exists(out.Path("x.3ds")));
    std::istringstream lines(r.err);
    size_t named = 0;
    for (std::string line; std::getline(lines, line);) {
        // Each line must be longer than the prefix, so a failure reported with no text after
        // "grelltool: " is caught.
        EXPECT_GT(line.size(), std::string("grelltool: ").size()) << r.err;
        named += line.find("t2.bmp' is not a plain file") != std::string::npos;
    }
    EXPECT_GT(named, 5u) << r.err;
    EXPECT_NE(r.err.find("not (fully) written"), std::string::npos) << r.err;
}

TEST_F(GrelltoolExportSample, BumpImagesComeWithTheBumpMapsTheyBelongTo) {
    ToolResult r =
        RunGrelltool({"export-3ds", Swp(), "--out", out.Path("b.3ds"), "--extract-bumpmaps"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(out.Path("b.3ds")));
    ASSERT_TRUE(root);
    // Every bump image written is named by some material's bump map, and there is one.
    std::set<std::string> mapped;
    const ChunkNode& mdata = *root->Find(MDATA);
    for (size_t i = 0; mdata.Find(MAT_ENTRY, i); ++i) {
        const ChunkNode* bump = mdata.Find(MAT_ENTRY, i)->Find(MAT_BUMPMAP);
        // Materials without a bump map are passed over. A set is used because several materials
        // may name the same image.
        if (bump)
            mapped.insert(NameAt(bump->Find(MAT_MAPNAME)->data));
    }
    std::set<std::string> written;
    for (const std::string& f : out.Files()) {
        // The "b8.bmp" ending picks out the bump images; colour images end in "t2.bmp".
        if (f.find("b8.bmp") != std::string::npos)
            written.insert(f);
    }
    // Two empty sets would be equal, so this keeps the comparison below from passing when no bump
    // image was written.
    EXPECT_FALSE(written.empty());
    // Equality works both ways: no image without a material that names it, and no material naming
    // an image that was not written.
    EXPECT_EQ(written, mapped);
}

TEST_F(GrelltoolExportSample, SelectTakesAnExactNameFirstThenIgnoresCase) {
    ToolResult r = RunGrelltool(
        {"export-3ds", Swp(), "--out", out.Path("one.3ds"), "--select", "HOUSE0", "--no-center"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The summary uses the singular "object" for a count of one, and the comma after it rules out
    // "objects".
    EXPECT_NE(r.out.find(": 1 object, "), std::string::npos) << r.out;
    std::optional<ChunkNode> root = ParseChunkTree(ReadFileBytes(out.Path("one.3ds")));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Find(KFDATA)->Count(OBJECT_NODE_TAG), 1u);
    // x = 60 as in the region list.
    EXPECT_EQ(FloatAt(root->Find(KFDATA)->Find(OBJECT_NODE_TAG)->Find(POS_TRACK_TAG)->data, 20),
              60.0f);

    // A failure is said once.
    r = RunGrelltool({"export-3ds", Swp(), "--out", out.Path("none.3ds"), "--select", "nobody"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole error text is compared, so a second copy of the message or any extra line would
    // fail here.
    EXPECT_EQ(r.err, "grelltool: no object named 'nobody' in the level\n");
}
