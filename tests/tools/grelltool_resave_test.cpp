// grelltool resave on the sample level: the save the window makes, run on the files on disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "export/export_test_util.h"
#include "levelfiles/grf_file.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"
#include "sample_level_dir.h"
#include "scene/value_tree.h"

namespace {

std::unique_ptr<GrfFile> LoadGrf(const std::string& path) {
    auto file = std::make_unique<GrfFile>();
    EXPECT_TRUE(file->Load(path)) << path << ": " << file->LastError();
    return file;
}

// Same types, names, values and structure, member by member.
bool SameNode(const ValueNode& a, const ValueNode& b) {
    if (a.type != b.type || a.name != b.name || a.stringValue != b.stringValue ||
        a.scalar != b.scalar || a.members.size() != b.members.size())
        return false;
    for (size_t i = 0; i < a.members.size(); ++i) {
        if (!SameNode(*a.members[i], *b.members[i]))
            return false;
    }
    return true;
}

class GrelltoolResave : public SampleLevelTest {
protected:
    void SetUp() override {
        SampleLevelTest::SetUp();
        std::filesystem::create_directories(dir.Path("before"));
        for (const char* name : {kSampleGrfName, kSampleScnName})
            std::filesystem::copy_file(dir.Path(name), dir.Path("before/") + name);
    }
    std::string File(const std::string& name) const {
        std::ifstream in(dir.Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(GrelltoolResave, SavesTheSameLevelAndASecondSaveChangesNothing) {
    const ToolResult r = RunGrelltool({"resave", dir.Path(kSampleSwpName)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // What the save did, as its log says it.
    const std::string grf = dir.Path(kSampleGrfName), scnPath = dir.Path(kSampleScnName);
    EXPECT_NE(r.err.find("\n\nBacked up GRF file as: '" + grf + ".orig'\nBacked up SCN file as: '" +
                         scnPath + "'.orig\nSaving GRF file: '" + grf +
                         "'... done.\nSaving SCN file: '" + scnPath + "'... done.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(File(std::string(kSampleGrfName) + ".orig"),
              File(std::string("before/") + kSampleGrfName));
    EXPECT_EQ(File(std::string(kSampleScnName) + ".orig"),
              File(std::string("before/") + kSampleScnName));

    // The sample is written as the program writes a level, so nothing changes: every block
    // (the value table and the region list the save rewrites included) and the symbol table
    // come back byte for byte, and so does the whole file.
    auto before = LoadGrf(dir.Path(std::string("before/") + kSampleGrfName));
    auto after = LoadGrf(dir.Path(kSampleGrfName));
    ASSERT_EQ(after->BlockCount(), before->BlockCount());
    size_t rewritten = 0;
    for (size_t i = 0; i < before->BlockCount(); ++i) {
        const GrfBlock& a = before->Blocks()[i];
        const GrfBlock& b = after->Blocks()[i];
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.nameHandle, b.nameHandle) << i;
        const std::string name = a.BlockName() ? a.BlockName() : "";
        EXPECT_TRUE(std::ranges::equal(a.Payload(), b.Payload())) << "block " << i << " " << name;
        rewritten += name == ".valuetable" || name == ".region";
    }
    EXPECT_EQ(rewritten, 2u);
    ASSERT_EQ(after->SymbolCount(), before->SymbolCount());
    for (size_t i = 0; i < before->SymbolCount(); ++i)
        EXPECT_STREQ(after->SymbolTextAt(i), before->SymbolTextAt(i));
    EXPECT_TRUE(File(kSampleGrfName) == File(std::string("before/") + kSampleGrfName));

    // The value table holds the same groups with the same values, at the same indices.
    ValueTree treeBefore, treeAfter;
    DecodeValueTree(treeBefore, before->BlockByName(".valuetable")->Payload());
    DecodeValueTree(treeAfter, after->BlockByName(".valuetable")->Payload());
    ASSERT_EQ(treeAfter.nodes.size(), treeBefore.nodes.size());
    ASSERT_FALSE(treeBefore.nodes.empty());
    for (size_t i = 0; i < treeBefore.nodes.size(); ++i) {
        EXPECT_TRUE(SameNode(*treeBefore.nodes[i], *treeAfter.nodes[i]))
            << treeBefore.nodes[i]->name;
        EXPECT_EQ(treeBefore.nodes[i]->entryIndex, treeAfter.nodes[i]->entryIndex);
    }

    // The scene file keeps its slots; the derived blocks are emptied.
    auto scn = LoadGrf(dir.Path(kSampleScnName));
    auto scnBefore = LoadGrf(dir.Path(std::string("before/") + kSampleScnName));
    ASSERT_EQ(scn->BlockCount(), scnBefore->BlockCount());
    size_t emptied = 0;
    for (size_t i = 0; i < scn->BlockCount(); ++i) {
        const GrfBlock& b = scn->Blocks()[i];
        const char* name = scnBefore->Blocks()[i].BlockName();
        const char c = name ? name[0] : '\0';
        const bool derived =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'P';
        EXPECT_EQ(b.type == -1 && b.length == 0, derived || scnBefore->Blocks()[i].type == -1)
            << (name ? name : "");
        emptied += derived;
    }
    EXPECT_GT(emptied, 0u);

    // The saved level loads again, and saving it once more writes the very same files.
    const std::string firstGrf = File(kSampleGrfName), firstScn = File(kSampleScnName);
    const ToolResult again = RunGrelltool({"resave", dir.Path(kSampleSwpName)});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("\nBacked up GRF file already exists: '" + grf +
                             ".orig'\nBacked up SCN file already exists: '" + scnPath + ".orig'"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(File(kSampleGrfName), firstGrf);
    EXPECT_EQ(File(kSampleScnName), firstScn);
    EXPECT_EQ(File(std::string(kSampleGrfName) + ".orig"),
              File(std::string("before/") + kSampleGrfName));
    const ToolResult info = RunGrelltool({"info", dir.Path(kSampleSwpName), "--out", dir.Path()});
    EXPECT_EQ(info.exitCode, 0) << info.err;
}

TEST_F(GrelltoolResave, RefusesALevelLoadedWithoutItsNonVisualObjects) {
    const ToolResult r = RunGrelltool({"resave", dir.Path(kSampleSwpName), "--no-nonvisible"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Can't save level as non-visual objects weren't loaded."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(File(kSampleGrfName), File(std::string("before/") + kSampleGrfName));
    EXPECT_FALSE(std::filesystem::exists(dir.Path(std::string(kSampleGrfName) + ".orig")));
}

// Objects whose model does not decode are left out of the scene, not out of the level: the
// save writes their entries back where they were.
TEST_F(GrelltoolResave, ObjectsWithABrokenModelKeepTheirEntries) {
    auto grf = LoadGrf(dir.Path(kSampleGrfName));
    const std::span<const uint8_t> stored = grf->BlockByName(".region")->Payload();
    const std::vector<uint8_t> region(stored.begin(), stored.end());
    GrfBlock* rock = grf->BlockByName("rock_0");
    ASSERT_NE(rock, nullptr);
    rock->SetPayload({1, 2, 3});
    const std::vector<uint8_t> broken = grf->Serialize();
    std::ofstream(dir.Path(kSampleGrfName), std::ios::binary)
        .write(reinterpret_cast<const char*>(broken.data()),
               static_cast<std::streamsize>(broken.size()));

    const ToolResult r = RunGrelltool({"resave", dir.Path(kSampleSwpName)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto saved = LoadGrf(dir.Path(kSampleGrfName));
    // The sample is written as the program writes a level: the whole region list comes back.
    EXPECT_TRUE(std::ranges::equal(saved->BlockByName(".region")->Payload(), region));
}

TEST_F(GrelltoolResave, AReadOnlyFileStopsTheSaveWithItsReason) {
    const std::string scn = dir.Path(kSampleScnName);
    std::filesystem::permissions(scn, std::filesystem::perms(0444));
    const ToolResult r = RunGrelltool({"resave", dir.Path(kSampleSwpName)});
    std::filesystem::permissions(scn, std::filesystem::perms(0644));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\n *** scn.Save failed ***\n    cannot write " + scn +
                         ": Permission denied (the file is read-only, mode 0444)\n    Neither "
                         "file was changed.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("grelltool: the level was not saved"), std::string::npos) << r.err;
    EXPECT_EQ(File(kSampleGrfName), File(std::string("before/") + kSampleGrfName));
    EXPECT_EQ(File(kSampleScnName), File(std::string("before/") + kSampleScnName));
}

// Every file info lists is one this run wrote; one it could not write (an old file marked
// read-only stands there) is named on stderr and fails the run.
TEST_F(GrelltoolResave, InfoListsOnlyTheFilesItWroteAndMakesItsFolder) {
    const std::string out = dir.Path("info/new");
    const ToolResult first = RunGrelltool({"info", dir.Path(kSampleSwpName), "--out", out});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string models = out + "/sample_models.txt.csv";
    EXPECT_NE(first.out.find(models + "\n"), std::string::npos) << first.out;

    std::filesystem::permissions(models, std::filesystem::perms(0444));
    const ToolResult second = RunGrelltool({"info", dir.Path(kSampleSwpName), "--out", out});
    std::filesystem::permissions(models, std::filesystem::perms(0644));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out.find(models), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(out + "/sample_region.txt.csv\n"), std::string::npos) << second.out;
    EXPECT_NE(second.err.find("grelltool: could not write: cannot write " + models +
                              ": Permission denied"),
              std::string::npos)
        << second.err;
}

// An existing level (any of its four files) is not overwritten by the sample unless asked.
TEST_F(GrelltoolResave, SampleKeepsAnExistingLevelUnlessForced) {
    std::filesystem::remove(dir.Path(kSampleGrfName));
    std::ofstream(dir.Path(kSampleScnName)) << "edited";
    const ToolResult refused = RunGrelltool({"sample", dir.Path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists; not overwriting a level (use --force)"), std::string::npos)
        << refused.err;
    EXPECT_EQ(File(kSampleScnName), "edited");
    EXPECT_FALSE(std::filesystem::exists(dir.Path(kSampleGrfName)));

    const ToolResult forced = RunGrelltool({"sample", "--force", dir.Path()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(File(kSampleScnName), File(std::string("before/") + kSampleScnName));
    EXPECT_EQ(RunGrelltool({"sample", dir.Path("fresh")}).exitCode, 0);
}

}  // namespace
