// grelltool check: the sample level is clean; every kind of broken level file is reported
// with its line, saying where the problem is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/export_test_util.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/texture_id.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"
#include "sample_level_dir.h"
#include "scene/scene_build_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs grelltool check on levels written to disk and compares its report with the exact text
// expected. Sound sample levels must give exit code 0 and one "no problems found" line, damaged
// ones exit code 1 and a line per problem, and wrong arguments exit code 2. Lines splits the
// report so that tests can compare whole lines and count them. The last fixture puts many faults
// into a single level, and its test builds the expected lines from the block and value numbers
// that SetUp stored.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end, and a line end at the close of the text adds no empty last
    // entry, so the size is the number of report lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using GrelltoolCheckSample = SampleLevelTest;

TEST_F(GrelltoolCheckSample, TheSampleLevelIsClean) {
    const ToolResult r = RunGrelltool({"check", dir.Path("sample-130.swp")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, dir.Path("sample-130.swp") + ": no problems found\n");
    EXPECT_EQ(r.err, "");
    const ToolResult json = RunGrelltool({"check", dir.Path("sample-130.swp"), "--json"});
    EXPECT_EQ(json.exitCode, 0);
    // The level is named "sample" here, without the "-130" and extension of the file that was
    // passed in.
    EXPECT_EQ(json.out, "{\"level\": \"sample\", \"clean\": true, \"problems\": []}\n");
}

// The large level too: its script table belongs to an object, so no group is left unlinked.
TEST(GrelltoolCheckLargeSample, TheLargeSampleLevelIsClean) {
    // This test stands outside the sample fixture, so it makes its own directory and points the
    // settings variables into it before the tool starts.
    ScratchDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
    ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
    std::string error;
    ASSERT_TRUE(WriteSampleLevel(dir.Path(), SamplePreset::Large, &error)) << error;
    const ToolResult r = RunGrelltool({"check", dir.Path(kSampleSwpName)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, dir.Path(kSampleSwpName) + ": no problems found\n");
}

TEST_F(GrelltoolCheckSample, AUsageErrorExitsWithTwo) {
    EXPECT_EQ(RunGrelltool({"check"}).exitCode, 2);
    // An existing file of the wrong kind counts as a usage error too: the command wants the .swp
    // path, not the block file.
    EXPECT_EQ(RunGrelltool({"check", dir.Path("sample.grf")}).exitCode, 2);
}

// Files that are not what their extension says, each on its own line.
TEST_F(GrelltoolCheckSample, FilesThatAreNotWhatTheirExtensionSays) {
    // The text is 23 bytes long, so the report speaks of a file shorter than the 48-byte header.
    std::ofstream(dir.Path("sample.grf"), std::ios::trunc) << "not a block file at all";
    {
        // Opening for both reading and writing keeps the existing content. Output mode alone would
        // empty the file, and the rest of the index would be lost.
        std::fstream pid(dir.Path("sample-130.pid"),
                         std::ios::in | std::ios::out | std::ios::binary);
        // The length is passed because the literal contains zero bytes. Read as little-endian, 31
        // 01 00 00 is 0x131, the 305 named in the report.
        pid.write("\x31\x01\0\0", 4);
    }
    fs::remove(dir.Path("sample.scn"));
    // mkfifo fails if the path exists, so the real scene file is removed first.
    ASSERT_EQ(::mkfifo(dir.Path("sample.scn").c_str(), 0600), 0);
    const ToolResult r = RunGrelltool({"check", dir.Path("sample-130.swp")});
    EXPECT_EQ(r.exitCode, 1);
    // The vectors are compared whole, so the order of the three lines is fixed as well as their
    // text.
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  dir.Path("sample.grf") +
                      ": not a block file as its extension says (file is shorter than the "
                      "48-byte header)",
                  dir.Path("sample.scn") +
                      ": the scene file is a named pipe, not a regular file; a save cannot back "
                      "it up or rewrite it",
                  dir.Path("sample-130.pid") +
                      ": not a texture index as its extension says (version 305, not 304)",
              }));
}

// One level with one of each problem inside the files.
class GrelltoolCheckBroken : public testing::Test {
protected:
    // Region entries are numbered in the order of the Place calls, from 0 for crate-00 to 6 for
    // nameless, and the expected lines quote those numbers. A new Place call in between shifts the
    // ones after it.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
        SceneLevel level;
        auto& v = level.values;
        crate = level.models.AddType2("crate", Type2Quad(), {{"wood", "", ""}});
        // Three bytes are too few for geometry, so the model "bad" that points at this block
        // cannot be decoded.
        const uint32_t geom = level.grf.AddNamedBlock(5, "bad.geom", {1, 2, 3});
        bad = level.grf.AddNamedBlock(4, "bad", ModelBlockPayload(level.Name("bad"), geom, 0));
        // This model earns two report lines: one for its mapping handle, 999 or 0x3e7, which names
        // no block, and one because its data does not decode.
        lost = level.grf.AddNamedBlock(4, "lost", ModelBlockPayload(level.Name("lost"), 1, 999));
        level.Place(crate, "crate-00", level.Object("crate-00", "CInstance"));
        level.Place(bad, "broken-00", -1);
        level.Place(0x3E7, "nowhere-00", -1);
        level.Place(geom, "geometry-00", -1);
        // Place returns the index of the new region entry, which lets the next lines damage that
        // entry directly.
        const size_t outOfRange = level.Place(crate, "crate-01", -1);
        level.region[outOfRange].hasValues = 1;
        level.region[outOfRange].valueIndex = 99;
        // No region entry is given this group's index. It is also the last value added, so the
        // table ends up with orphan + 1 entries, far fewer than the index 99 used above.
        orphan = v.Group("Orphan", {v.Int("x", 1)});
        level.Place(crate, "two\nlines", -1);
        const size_t nameless = level.Place(crate, "nameless", -1);
        level.region[nameless].nameHandle = 0x7777;
        // The value table and region are turned into blocks only now, after the edits to the
        // entries, so that the damaged values reach the file.
        level.grf.AddNamedBlock(9, ".valuetable", level.values.Build());
        level.grf.AddNamedBlock(8, ".region", RegionPayload(level.region));
        level.withRegion = level.withValueTable = false;
        WriteFileBytes(dir.Path("level.grf"), level.grf.Build());

        PidBuilder pid;
        const int32_t pal = pid.AddPalette({{255, 0, 0}, {0, 255, 0}});
        pid.AddEntry(PidBuilder::Entry(TextureId(0x3F800000u, "wood", ""), 4, 4, 8, pal),
                     std::vector<uint16_t>(16, 1));
        ASSERT_TRUE(pid.Write(dir.Path("level-130.pid"), dir.Path("level-130.swp")));
        // The texture is 4 by 4, so its 16 texels cannot fit in the 10 bytes left. The file must
        // be cut after pid.Write has filled it.
        fs::resize_file(dir.Path("level-130.swp"), 10);
    }
    ScratchDir dir;
    // The handles are kept because the report quotes them as block numbers, and the test builds
    // its expected text from them.
    uint32_t crate = 0, bad = 0, lost = 0;
    int32_t orphan = 0;
};

TEST_F(GrelltoolCheckBroken, EveryProblemHasItsLine) {
    const ToolResult r = RunGrelltool({"check", dir.Path("level-130.swp")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string grf = dir.Path("level.grf") + ": ";
    const std::string b = std::to_string(bad), l = std::to_string(lost);
    // The "bad.geom" block was added just before "bad", which is why its number is written as bad
    // - 1 below.
    const std::vector<std::string> expected = {
        grf + "block " + l + " 'lost': mapping block handle 0x3e7 names no block",
        grf + "block " + l +
            " 'lost': model does not decode: Model data runs past the end of its "
            "block",
        grf + "block " + b +
            " 'bad': model does not decode: Model data runs past the end of its "
            "block",
        grf + "region entry 1 'broken-00': its model (block " + b +
            " 'bad') does not decode: "
            "Model data runs past the end of its block; the scene build leaves the object out",
        grf +
            "region entry 2 'nowhere-00': model block handle 0x3e7 names no block; the scene "
            "build leaves the object out",
        grf + "region entry 3 'geometry-00': block " + std::to_string(bad - 1) +
            " 'bad.geom' is not a model block (type 5); the scene build leaves the object out",
        grf + "region entry 4 'crate-01': value index 99 is out of range (the value table has " +
            std::to_string(orphan + 1) + " entries)",
        grf +
            "region entry 6: name handle 0x7777 names no symbol (the object has no name, and a "
            "save loses it)",
        grf + "value group " + std::to_string(orphan) + " 'Orphan': no region entry links it",
        dir.Path("level-130.swp") +
            ": texture entry 0 (of model 'crate'): cannot be read: its "
            "texels lie past the end of the texel file (10 bytes); it is "
            "drawn untextured",
    };
    // Each expected line is looked for anywhere in the report, so this test does not fix their
    // order. The count further down catches surplus lines.
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& line : expected)
        EXPECT_THAT(lines, ::testing::Contains(line)) << r.out;
    // The name with a line end, and nothing else.
    EXPECT_THAT(r.out, HasSubstr("'two?lines': holds a control character (such as a line end), "
                                 "which breaks the level info files\n"));
    // The ten expected lines plus the one for the name with a line end make 11. That name is
    // printed with "?" in place of the line end, otherwise it would split in two and upset the
    // count.
    EXPECT_EQ(lines.size(), expected.size() + 1) << r.out;

    // The same as JSON, read by Python's json module.
    const ToolResult json = RunGrelltool({"check", dir.Path("level-130.swp"), "--json"});
    EXPECT_EQ(json.exitCode, 1);
    WriteFileBytes(dir.Path("check.json"), {json.out.begin(), json.out.end()});
    const std::optional<std::string> count = RunCommand(
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d['clean'], len(d['problems']), d['problems'][-1]['file'])\" " +
        dir.Path("check.json"));
    ASSERT_TRUE(count) << json.out;
    // Python prints the JSON false as "False", so the result reads "False 11" and then the file of
    // the last problem, which is the block file.
    EXPECT_EQ(*count, "False " + std::to_string(lines.size()) + " " + dir.Path("level.grf") + "\n");
}

}  // namespace
