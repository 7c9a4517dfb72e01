/*
 * Checks the text listings made from a loaded level (region rows, model use counts, texture rows,
 * unused texture names, the value table) and the files they are written to. The scene tests fill a
 * SceneLevel, call Load and then BuildScene, and compare the returned text, since region rows join
 * stored entries with the instances built from them. Scene, load options and texture file are
 * global, so the fixture runs a reset before and after each test. The two value table tests need
 * no scene and decode a table straight from a builder. The last two tests export into a scratch
 * folder, and one has Python read the rows back.
 */
#include "scene/level_info_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "export/export_test_util.h"
#include "levelfiles/model.h"
#include "levelfiles/texture_id.h"
#include "scene/instance.h"
#include "scene/scene_build.h"
#include "scene_build_fixture.h"

namespace {

class LevelInfoExportTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSceneBuildState(); }
    void TearDown() override { ResetSceneBuildState(); }

    // A full-size texture entry (and optionally reduced copies after it) for `name`.
    int32_t AddTexture(const std::string& name, std::vector<uint32_t> copies = {},
                       uint32_t flags = 0, const std::string& bumpName = "") {
        PidFile& pid = GetPidFile();
        // The id is made from the texture and bump names together, so a material that names a bump
        // map is matched only if the same bump name was given here.
        const uint32_t id = TextureId(0x3F800000, name, bumpName);
        PidEntry e;
        e.width = e.height = 256;
        e.bitsPerPixel = 8;
        e.textureId = id;
        e.textureFlags = flags;
        const int32_t index = static_cast<int32_t>(pid.entries.size());
        pid.entries.push_back(e);
        // The id maps to the full-size entry alone. The copies pushed below share the id but are
        // reached by their position after it.
        pid.idMap[id] = index;
        for (uint32_t w : copies) {
            // The same entry is reused for each copy with a new size, so id and flags stay equal.
            // For {128, 64} after index 0, the copies become entries 1 and 2.
            e.sizeTag = w;
            e.width = e.height = static_cast<int32_t>(w);
            pid.entries.push_back(e);
        }
        return index;
    }

    ScriptedPlatform platform;
    // Holds a reference to platform, so it must be declared after it: members are destroyed in
    // reverse order, and this one has to go first.
    ScopedPlatform scoped{platform};
    SceneLevel level;
};

TEST_F(LevelInfoExportTest, RegionAndModelListsDescribeWhatTheBuildMade) {
    AddTexture("occ.bmp", {}, 0x02000000);
    auto& v = level.values;
    const uint32_t crate = level.Model("crate");
    const uint32_t unused = level.Model("unused");
    const uint32_t occ = level.models.AddType2("occ", Type2Quad(), {{"occ.bmp", "", ""}});
    // 1.25 is exact in binary and lies halfway between two one-decimal values. The expected row
    // has 1.2, the even neighbour, while the scale keeps two decimals.
    level.Place(crate, "crate01", level.Object("Crate01", "CInstance"), {1.25f, -2, 3}, {}, 1.5f);
    level.Place(crate, "Fhidden", -1, {0, 0, 0});  // left out with non-visible objects off
    level.Place(occ, "blocker", -1, {4, 5, 6});
    // Value entries are numbered as they are made: the crate's Class and group take 0 and 1,
    // Height is 2, this object's Class is 3 and its group 4, which is the 4 in the Value column of
    // row 3.
    level.Place(occ, "ground", level.Object("Ground", "CTerrainObj", {v.Int("Height", 1)}));
    // A value index of -1 means no values, which the row shows as HasValues 0, Value 0 and an
    // empty name.
    level.Place(crate, "box", -1, {7, 8, 9}, {}, 2.0f);
    // With this off, "Fhidden" gets no instance. Its row is still written from the stored entry,
    // with type unknown and IsLoaded 0.
    GetLoadOptions().loadNonVisible = false;
    CurrentLevelFiles().levelName = "testscene";
    const GrfFile& file = level.Load();
    BuildScene();
    // The crate's group is entry 1 (its Class string is entry 0).
    EXPECT_EQ(RegionInfoText(file),
              "RegionEntry,X,Y,Z,Scale,InstanceName,ModelName,Type,IsLoaded,HasValues,Value,"
              "ValueName\n"
              "0,1.2,-2.0,3.0,1.50,\"crate01\",\"crate\",normal,1,1,1,Crate01\n"
              "1,0.0,0.0,0.0,1.00,\"Fhidden\",\"crate\",unknown,0,0,0,\n"
              "2,4.0,5.0,6.0,1.00,\"blocker\",\"occ\",unknown(occlusion),1,0,0,\n"
              "3,0.0,0.0,0.0,1.00,\"ground\",\"occ\",terrain(occlusion),1,1,4,Ground\n"
              "4,7.0,8.0,9.0,2.00,\"box\",\"crate\",normal,1,0,0,\n");

    const std::string models = ModelsInfoText(file);
    // The count is 3 although two crates were built: uses are counted over region entries, so the
    // left-out "Fhidden" counts as well.
    EXPECT_NE(models.find(std::to_string(crate) + ",crate,3\n"), std::string::npos) << models;
    EXPECT_NE(models.find(std::to_string(unused) + ",unused,0\n"), std::string::npos) << models;
    EXPECT_NE(models.find(std::to_string(occ) + ",occ,2\n"), std::string::npos) << models;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(models.rfind("Block,ModelName,UseCount\n", 0), 0u);
    // Only model blocks (type 4) are listed: three of them.
    EXPECT_EQ(std::count(models.begin(), models.end(), '\n'), 4);
}

TEST_F(LevelInfoExportTest, DuplicatesWithIndexZeroAnswerForTheFirstEntry) {
    const uint32_t crate = level.Model("crate");
    level.Place(crate, "first", -1);
    CurrentLevelFiles().levelName = "testscene";
    const GrfFile& file = level.Load();
    BuildScene();
    // A fresh duplicate made before the original in list order answers for entry 0.
    Instance* dup = CreateInstance();
    // The duplicate gets a model and a category but no name or index. The row's name "first" must
    // therefore come from the stored entry, and "dollar" from this instance.
    dup->model = Instances[0]->model;
    dup->category = Category::Dollar;
    // The new instance sits last in the list. Swapping puts it ahead of the original, so a search
    // for index 0 in list order meets the duplicate first.
    std::swap(Instances[0], Instances[1]);
    EXPECT_NE(RegionInfoText(file).find("\"first\",\"crate\",dollar,1,0,0,\n"), std::string::npos);
}

TEST_F(LevelInfoExportTest, TextureUseGoesToTheFullSizeEntryAndTheLastUserDecides) {
    const int32_t stone = AddTexture("stone.bmp", {128, 64});          // entries 0, 1, 2
    const int32_t wood = AddTexture("wood.bmp", {}, 0, "wood_b.bmp");  // 3
    const int32_t spare = AddTexture("spare.bmp", {32});               // 4, 5
    (void)spare;
    // Set before BuildScene, because the build picks the texture copy for each material. A later
    // change would leave the materials pointing at the entries already picked.
    GetLoadOptions().MaxTexDim = 64;  // the models take the 64 copy of stone
    const uint32_t wall = level.models.AddType2("wall", Type2Quad(), {{"stone.bmp", "", ""}});
    const uint32_t plank =
        level.models.AddType2("plank", Type2Quad(), {{"wood.bmp", "wood_b.bmp", "wood_o.bmp"}});
    level.Place(wall, "visible wall", -1);
    level.Place(plank, "Fplank", -1);          // non-visible only
    level.Place(wall, "Finvisible wall", -1);  // last user of stone: non-visible
    level.Name("lonely.bmp");
    level.Name("SHOUT.BMP");
    level.Name("nodotbmp");
    CurrentLevelFiles().levelName = "testscene";
    const GrfFile& file = level.Load();
    BuildScene();
    // Guards the test's premise: the material points at copy 2, so finding stone under entry 0
    // below shows that a use is carried from the copy back to its full-size entry.
    ASSERT_EQ(InstanceAt(0)->model->materials[0].pidIndex, 2);

    const TextureUses uses = GatherTextureUses(GetPidFile());
    // Two keys for three objects: both walls share stone, and spare has no user.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses.count(stone), 1u);
    EXPECT_EQ(uses.count(wood), 1u);
    // Rows exist for the full-size entries 0, 3 and 4, not for copies 1, 2 and 5. Stone shows 0
    // although a visible wall uses it, because "Finvisible wall" comes later and overwrites the
    // mark. Unused entry 4 has empty names.
    EXPECT_EQ(PidInfoText(GetPidFile(), uses),
              "PIDblock,UsedByVisibleObject,TextureName,BumpName,OpacityName\n"
              "0,0,\"stone.bmp\",\"\",\"\"\n"
              "3,0,\"wood.bmp\",\"wood_b.bmp\",\"wood_o.bmp\"\n"
              "4,0,\"\",\"\",\"\"\n");
    // Case-sensitive "bmp" ending, no dot needed; names used by a loaded model are left out.
    EXPECT_EQ(OtherInfoText(file, uses),
              "\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n"
              "lonely.bmp\nnodotbmp\n");
}

TEST_F(LevelInfoExportTest, ValuesListTopLevelGroupsWithMembersLastToFirst) {
    ValueTableBuilder b;
    // Fillers take entries 0 to 14, so the numbers checked below start at 15 and have two digits,
    // padded to a width of five.
    for (int k = 0; k < 15; ++k)
        b.Int("filler", k);  // top-level, not groups: not written
    const int32_t diffuse = b.Float("Diffuse", 1.0f);
    const int32_t cls = b.String("Class", "CInstance");
    b.Group("ObjectName", {diffuse, cls});
    const int32_t t = b.Bool("Visible", 5);
    const int32_t n = b.Int("Height", -3);
    const int32_t odd = b.Raw(258, "Odd");
    // Inner is a group but also a member of Outer, so it is written inside Outer and gets no
    // section of its own.
    const int32_t inner = b.Group("Inner", {n});
    b.Group("Outer", {t, inner, odd, 12345});  // an out-of-range member is skipped
    ValueTable table;
    DecodeValueTable(table, b.Build());
    // Outer's members 18, 21, 20, 12345 come out backwards: 12345 lies outside the table and is
    // dropped, then 20, 21 with its own member 19, and 18. Each level indents by four more spaces.
    // A type without a text form, such as entry 20, leaves nothing after the equals sign, and a
    // bool of 5 reads as true.
    EXPECT_EQ(ValuesInfoText(table),
              "Valuetable containing 'Grellmoor script'\n"
              "=========================================\n\n"
              "\n   17    ObjectName = {"
              "\n   16        Class = \"CInstance\""
              "\n   15        Diffuse = 1.000000f"
              "\n   17    }"
              "\n\n"
              "\n   22    Outer = {"
              "\n   20        Odd = "
              "\n   21        Inner = {"
              "\n   19            Height = -3"
              "\n   21        }"
              "\n   18        Visible = true"
              "\n   22    }"
              "\n\n");
}

TEST_F(LevelInfoExportTest, ValuesSurviveLoopsAndLongTexts) {
    ValueTableBuilder b;
    const int32_t a = b.Group("A", {});
    const int32_t bb = b.Group("B", {a});
    // The members are set afterwards because B has no index yet when A is made.
    b.SetMembers(a, {bb, a});  // A and B list each other (and A itself): neither is top-level
    b.Group("C", {a});         // C -> A -> B -> (A is open: skipped)
    std::vector<int32_t> many;
    for (int k = 0; k < 400; ++k)
        many.push_back(b.String("s", std::string(40, 'x')));
    b.Group("Big", many);
    ValueTable table;
    DecodeValueTable(table, b.Build());
    const std::string text = ValuesInfoText(table);
    // A's members are B and A, taken last to first: A itself is open and skipped, then B is
    // entered, where A is open again. Each group still gets its closing line, so the walk ends
    // with balanced braces.
    EXPECT_NE(text.find("\n    2    C = {\n    0        A = {\n    1            B = {"
                        "\n    1            }\n    0        }\n    2    }\n\n"),
              std::string::npos);
    EXPECT_GT(text.size(), 400u * 40u);  // written whole, far beyond one 4096-byte buffer
    // A, B and C are 0 to 2 and the 400 strings 3 to 402, so Big is 403. The twelve characters are
    // the padded number, four spaces, the brace and two line feeds.
    EXPECT_EQ(text.substr(text.size() - 12), "  403    }\n\n");
}

TEST_F(LevelInfoExportTest, WritesFiveFilesAndSkipsOneThatCannotBeCreated) {
    const uint32_t crate = level.Model("crate");
    level.Place(crate, "c", level.Object("C", "CInstance"));
    CurrentLevelFiles().levelName = "lvl";
    level.Load();
    BuildScene();

    const ScratchDir scratch;
    const std::string dir = scratch.Path();
    // A folder in the way of the models file: that one is skipped, the rest are written.
    ASSERT_EQ(mkdir((dir + "/lvl_models.txt.csv").c_str(), 0700), 0);
    std::vector<std::string> titles;
    // The hooks capture titles by reference and are kept globally, so they are cleared right after
    // the export, before titles goes out of scope.
    SetWindowTitleHooks({[&](const std::string& t) { titles.push_back(t); },
                         [&] { titles.push_back("(restored)"); }});
    ExportLevelInfoTo(dir);
    SetWindowTitleHooks({});
    EXPECT_EQ(titles, (std::vector<std::string>{"Exporting level info...", "(restored)"}));

    auto read = [&](const std::string& suffix) {
        // Binary mode keeps line endings as written. A file that cannot be opened reads as an
        // empty string, so a missing export fails the comparisons with non-empty text.
        std::ifstream in(dir + "/lvl" + suffix, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(read("_region.txt.csv"), RegionInfoText(*ModelBlockFile()));
    EXPECT_EQ(read("_pid.txt.csv"), PidInfoText(GetPidFile(), {}));
    EXPECT_EQ(read("_other.txt"), OtherInfoText(*ModelBlockFile(), {}));
    EXPECT_EQ(read("_values.txt"), ValuesInfoText(GetValueTable()));
    EXPECT_NE(read("_values.txt").find("C = {"), std::string::npos);
    // The blocked models file is skipped silently: no message box tells the user about it.
    EXPECT_TRUE(platform.MessageBoxes().empty());

    // A folder that does not exist: nothing is written and nothing is reported.
    ExportLevelInfoTo(dir + "/missing");
    EXPECT_TRUE(platform.MessageBoxes().empty());
}

// Names with a quote, a comma or a line feed keep their rows whole: Python's csv module (the
// reader of RFC 4180 CSV) reads every field back as the name it was.
TEST_F(LevelInfoExportTest, CsvRowsHoldAnyNameAsSpreadsheetsReadThem) {
    const std::vector<std::string> odd = {"say \"hi\"", "a,b", "two\nlines", "plain"};
    const std::string texture = "t\"x,1.bmp";
    AddTexture(texture);
    std::vector<uint32_t> models;
    // One model per name, all sharing the oddly named texture. A name thus appears as model,
    // instance and value group, which covers the three name columns of a region row.
    for (const std::string& name : odd)
        models.push_back(level.models.AddType2(name, Type2Quad(), {{texture, "", ""}}));
    for (size_t i = 0; i < odd.size(); ++i)
        level.Place(models[i], odd[i], level.Object(odd[i], "CInstance"));
    CurrentLevelFiles().levelName = "lvl";
    const GrfFile& file = level.Load();
    BuildScene();
    // Names without such characters keep today's bytes.
    EXPECT_NE(RegionInfoText(file).find(",\"plain\",\"plain\",normal,1,1,"), std::string::npos);
    // The models listing writes a plain name without quotes, while region rows quote it even when
    // nothing in it needs quoting.
    EXPECT_NE(ModelsInfoText(file).find(std::to_string(models[3]) + ",plain,1\n"),
              std::string::npos);

    const ScratchDir scratch;
    const std::string dir = scratch.Path();
    ExportLevelInfoTo(dir);
    // Prints, per file, the rows as JSON lists of fields.
    const std::string script = dir + "/read.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python3 runs. newline='' hands line feeds inside quoted fields to the csv reader
    // unchanged.
    std::ofstream(script) << "import csv, json, sys\n"
                             "for name in sys.argv[1:]:\n"
                             "    with open(name, newline='') as f:\n"
                             "        print(json.dumps(list(csv.reader(f))))\n";
    const std::string command = "python3 " + script + " " + dir + "/lvl_region.txt.csv " + dir +
                                "/lvl_models.txt.csv " + dir + "/lvl_pid.txt.csv";
    const std::optional<std::string> read = RunCommand(command);
    ASSERT_TRUE(read.has_value()) << command;
    const std::string& out = *read;

    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // json.dumps turns a line feed inside a name into a backslash and n, so each of the three
    // files gives exactly one output line, even with "two\nlines" among the names.
    ASSERT_EQ(lines.size(), 3u) << out;
    // JSON of a name, as json.dumps writes it.
    auto json = [](const std::string& text) {
        std::string q = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                q += '\\';
            // Quote, backslash and line feed are the characters escaped here, which is enough for
            // the names in this test.
            q += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return q + "\"";
    };
    for (size_t i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(odd[i]);
        // Region row i: number, four numbers, instance name, model name, type, 1, 1, value,
        // value name: twelve fields, the names whole.
        EXPECT_NE(lines[0].find("[\"" + std::to_string(i) +
                                "\", \"0.0\", \"0.0\", \"0.0\", "
                                "\"1.00\", " +
                                json(odd[i]) + ", " + json(odd[i]) + ", \"normal\", \"1\", \"1\""),
                  std::string::npos)
            << lines[0];
        // The value name is the last field, so the name followed by the closing bracket pins it.
        // The value number between the two checks is left unchecked.
        EXPECT_NE(lines[0].find(json(odd[i]) + "]"), std::string::npos) << lines[0];
        EXPECT_NE(
            lines[1].find("[\"" + std::to_string(models[i]) + "\", " + json(odd[i]) + ", \"1\"]"),
            std::string::npos)
            << lines[1];
    }
    // Entry 0 is marked 1 because the objects using the texture are visible. The quote and comma
    // in its name must not split the field.
    EXPECT_NE(lines[2].find("[\"0\", \"1\", " + json(texture) + ", \"\", \"\"]"), std::string::npos)
        << lines[2];
}

}  // namespace
