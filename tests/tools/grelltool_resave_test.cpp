// grelltool resave on the sample level: the save the window makes, run on the files on disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "export/export_test_util.h"
#include "levelfiles/grf_file.h"
#include "run_grelltool.h"
#include "sample_level_dir.h"
#include "sample/sample_level.h"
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
        EXPECT_EQ(a.data, b.data) << "block " << i << " " << name;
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

}  // namespace
