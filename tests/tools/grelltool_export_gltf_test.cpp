// The sample levels exported by grelltool export-gltf, read by programs no one here wrote:
// the Khronos glTF validator (with node), Blender's bundled importer, assimp, and f3d, whose
// picture from the player start is compared with grelltool render's.
//
// Each reader is skipped, saying so, only when it is not installed; scripts/setup.sh installs
// them all. Blender and f3d take seconds to start, so each runs once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "export/export_test_util.h"
#include "levelfiles/grf_file.h"
#include "platform/scripted_platform.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"
#include "scene/scene_build.h"
#include "scene/value_table.h"

namespace {

bool Have(const std::string& tool) {
    return RunShell("command -v " + tool).exitCode == 0;
}

const std::string kValidatorDir = GRELL_SOURCE_DIR "/tests/export/gltf_validator";
const std::string kScripts = GRELL_SOURCE_DIR "/tests/tools";

// The small and the large sample level, written once, and their whole-level exports.
class GltfReaders : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        ::setenv("XDG_CONFIG_HOME", dir->Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir->Path("wine").c_str(), 1);
        for (const auto& [name, preset] :
             {std::pair{"small", SamplePreset::Small}, std::pair{"large", SamplePreset::Large}}) {
            std::string error;
            std::filesystem::create_directories(dir->Path(name));
            ASSERT_TRUE(WriteSampleLevel(dir->Path(name), preset, &error)) << error;
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string Swp(const std::string& level) {
        return dir->Path(level + "/" + kSampleSwpName);
    }
    // grelltool export-gltf of the whole level with its bump maps, in the level's coordinates.
    static std::string Export(const std::string& level, const std::string& file,
                              std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"export-gltf",   Swp(level),   "--out",
                                         dir->Path(file), "--bumpmaps", "--no-center"};
        args.insert(args.end(), more.begin(), more.end());
        const ToolResult r = RunGrelltool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return dir->Path(file);
    }

    static ScratchDir* dir;
};
ScratchDir* GltfReaders::dir = nullptr;

TEST_F(GltfReaders, TheKhronosValidatorFindsNoErrorAndNoWarning) {
    if (!Have("node"))
        GTEST_SKIP() << "node (nodejs) is not installed";
    if (!std::filesystem::exists(kValidatorDir + "/node_modules/gltf-validator"))
        GTEST_SKIP() << "gltf-validator is not installed (scripts/setup.sh runs npm ci)";
    for (const std::string& file : {Export("small", "small.glb"), Export("small", "small.gltf"),
                                    Export("large", "large.glb")}) {
        const ToolResult r = RunShell("node " + ShellQuoted(kValidatorDir + "/validate.js") + " " +
                                      ShellQuoted(file));
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.out;
        EXPECT_EQ(r.out.rfind("errors 0 warnings 0 ", 0), 0u) << file << "\n" << r.out;
    }
}

// Every entry of the sample's region list, as its .grf file has it: name -> position.
// Terrain objects of height 1 lie at z = -0.1, as the scene build places them (so that
// the layers above them never fight them for the same depth).
std::map<std::string, Vec3> RegionList(const std::string& grfPath) {
    ScriptedPlatform quiet;
    SetPlatform(&quiet);
    GrfFile grf;
    std::map<std::string, Vec3> out;
    if (grf.Load(grfPath) && grf.BlockByName(".region")) {
        DecodeValueTable(grf);
        for (const RegionListEntry& e : ReadRegionEntries(grf.BlockByName(".region")->Payload())) {
            Vec3 p = e.position;
            if (e.hasValues && GetString(e.valueIndex, "Class") == "CTerrainObj" &&
                GetInt(e.valueIndex, "Height") == 1)
                p.z = -0.1f;
            out[grf.SymbolText(e.nameHandle) ? grf.SymbolText(e.nameHandle) : ""] = p;
        }
    }
    ResetValueTable();
    SetPlatform(nullptr);
    return out;
}

TEST_F(GltfReaders, BlenderFindsEveryObjectOfTheRegionListWhereItIs) {
    if (!Have("blender"))
        GTEST_SKIP() << "blender is not installed";
    const std::string glb = Export("small", "blender.glb");
    const std::string listed = dir->Path("blender.txt");
    const ToolResult r = RunShell("blender -b --factory-startup --python " +
                                  ShellQuoted(kScripts + "/blender_objects.py") + " -- " +
                                  ShellQuoted(glb) + " " + ShellQuoted(listed));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<std::string, Vec3> expected = RegionList(dir->Path("small/sample.grf"));
    ASSERT_EQ(expected.size(), BuildSampleLevel(SamplePreset::Small).counts.regionEntries);

    std::map<std::string, Vec3> seen;
    const std::vector<uint8_t> text = ReadFileBytes(listed);
    std::istringstream lines(std::string(text.begin(), text.end()));
    lines.imbue(std::locale::classic());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::string name;
        Vec3 p;
        std::getline(fields, name, '\t');
        fields >> p.x >> p.y >> p.z;
        seen[name] = p;
    }
    EXPECT_EQ(seen.size(), expected.size()) << r.out;
    for (const auto& [name, p] : expected) {
        auto found = seen.find(name);
        ASSERT_NE(found, seen.end()) << name;
        EXPECT_NEAR(found->second.x, p.x, 1e-4) << name;
        EXPECT_NEAR(found->second.y, p.y, 1e-4) << name;
        EXPECT_NEAR(found->second.z, p.z, 1e-4) << name;
    }
}

TEST_F(GltfReaders, AssimpReadsEveryNodeAndMesh) {
    if (!Have("assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    const std::string glb = Export("small", "assimp.glb");
    const ToolResult r = RunShell("assimp info " + ShellQuoted(glb));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // assimp makes one mesh of each primitive.
    std::vector<uint8_t> bytes = ReadFileBytes(glb);
    uint32_t jsonLength;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    const nlohmann::json doc =
        nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    size_t primitives = 0;
    for (const auto& mesh : doc["meshes"])
        primitives += mesh["primitives"].size();
    EXPECT_NE(r.out.find("Meshes:             " + std::to_string(primitives) + "\n"),
              std::string::npos)
        << r.out;
    for (const char* node : {"house0", "player_start", "trigger0", "ground_0_0"})
        EXPECT_NE(r.out.find(node), std::string::npos) << node;
}

TEST_F(GltfReaders, F3dDrawsTheObjectsWhereAndInTheColoursTheWindowDoes) {
    if (!Have("f3d"))
        GTEST_SKIP() << "f3d is not installed";
    if (!Have("xvfb-run"))
        GTEST_SKIP() << "xvfb-run (xvfb) is not installed";
    // The window's picture from the player start, and the same without any object: where
    // they differ, the window shows an object.
    const std::string window = dir->Path("window.png"), empty = dir->Path("empty.png");
    ToolResult r = RunGrelltool({"render", Swp("small"), "--out", window});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunGrelltool({"render", Swp("small"), "--out", empty, "--no-objects"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // f3d from the same camera (the player start at (-4, -64, 9.1) looks along +Y; glTF is
    // +Y up: (x, y, z) -> (x, z, -y)), 60 degrees high, on a magenta background, drawing the
    // export without its ground (the window's ground is rebuilt, not in the files).
    const std::string glb = Export("small", "f3d.glb", {"--no-terrain"});
    const std::string picture = dir->Path("f3d.png");
    // On an X server of its own: f3d needs one to draw even into a file, and the test may run
    // where no display is (the sanitizer run, a terminal without X).
    const ToolResult f3d = RunShell("xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' f3d " +
                                    ShellQuoted(glb) + " --output " + ShellQuoted(picture) +
                                    " --resolution 800,600 --camera-position=-4,9.1,64"
                                    " --camera-focal-point=-4,9.1,63 --camera-view-up=0,1,0"
                                    " --camera-view-angle=60 --bg-color=1,0,1");
    ASSERT_EQ(f3d.exitCode, 0) << f3d.out;

    const ToolResult cmp = RunShell(
        "/usr/bin/python3 " + ShellQuoted(kScripts + "/compare_silhouettes.py") + " " +
        ShellQuoted(window) + " " + ShellQuoted(empty) + " " + ShellQuoted(picture) + " 255,0,255");
    ASSERT_EQ(cmp.exitCode, 0) << cmp.out;
    int ours = 0, theirs = 0;
    double iou = 0, colours = 0;
    ASSERT_EQ(std::sscanf(cmp.out.c_str(), "window %d other %d iou %lf colours %lf", &ours, &theirs,
                          &iou, &colours),
              4)
        << cmp.out;
    // Both show a good part of the picture as objects (the view holds the village).
    EXPECT_GT(ours, 400) << cmp.out;
    EXPECT_GT(theirs, 400) << cmp.out;
    // The silhouettes differ only where the window's ground hides the objects' feet, where
    // the window leaves out objects too small for their distance, and where f3d draws the
    // player start's marker around the camera from inside; a shift of 20 pixels or a
    // mirrored picture falls to about 0.5 and 0.15.
    EXPECT_GE(iou, 0.7) << cmp.out;
    // Colours by chromaticity, as f3d's lights are not the level's: swapped red and blue
    // channels fall to about 0.2.
    EXPECT_GE(colours, 0.9) << cmp.out;
}

}  // namespace
