// Writes the hand-made seeds of the fuzz corpora (corpus/<target>/seed_*): small valid
// inputs of every target's format that reach its deep paths from the first run. Run by
// scripts/fuzz.sh --seeds; the corpora are then minimised with libFuzzer's merge.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fixtures/pid_builder.h"
#include "fixtures/region_builder.h"
#include "fixtures/value_table_builder.h"
#include "fuzz_level.h"
#include "support/byte_reader.h"

namespace {

// Set once by main before the first seed is written; Seed puts every file below it, so no seed
// function may run earlier.
std::string g_root;

// Writes one seed to <root>/<target>/seed_<name>, making the folder first. A failed write is only
// reported: the other seeds still follow and main still returns 0. A folder that cannot be made
// throws instead.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path dir = std::filesystem::path(g_root) / target;
    std::filesystem::create_directories(dir);
    if (!WriteTestFile((dir / ("seed_" + name)).string(), bytes))
        std::fprintf(stderr, "cannot write a seed of %s\n", target.c_str());
}

// A value table with one group per class the scene build knows, plus the oddities.
struct Values {
    std::vector<uint8_t> bytes;
    // Kept in the order of the group calls, because LevelRegion pairs the groups with models by
    // index.
    std::vector<int32_t> groups;  // entry position of each object's group
};

Values ClassGroups() {
    ValueTableBuilder b;
    Values v;
    // The member calls in the braces are arguments, so they run, left to right, before b.Group and
    // hand it the positions of entries already added.
    auto group = [&](const char* name, std::vector<int32_t> members) {
        v.groups.push_back(b.Group(name, std::move(members)));
    };
    group("rock-00",
          {b.String("Class", "CInstance"), b.Float("Diffuse", 1.2f), b.Bool("Shadow", 1)});
    // Unlit is 5, so the readers also meet a bool that is neither 0 nor 1.
    group("Crate-01", {b.String("Class", "CInstance"), b.Bool("Visible", 0),
                       b.Bool("AlwaysFace", 1), b.Bool("Unlit", 5)});
    group("start", {b.String("Class", "Player")});
    group("sun", {b.String("Class", "CLightDirectional")});
    group("sky", {b.String("Class", "CSky")});
    // This group and the next differ in Height and are sixth and seventh, which gives both the
    // decal model in LevelRegion. Inserting a group above them would shift that pairing.
    group("ground", {b.String("Class", "CTerrainObj"), b.Int("Height", 1)});
    group("decal", {b.String("Class", "CTerrainObj"), b.Int("Height", 2)});
    group("fog", {b.String("Class", "CStartTrigger"), b.Float("FogPower", 2.0f),
                  b.Float("FogHalf", 50.0f), b.Int("R", 10), b.Int("G", 20), b.Int("B", 30)});
    group("wolf", {b.String("Class", "CAnimal"), b.String("Mesh", "wolf_mesh")});
    group("river", {b.String("Class", "CInstance"), b.Float("DeltaX", 0.5f),
                    b.Float("DeltaY", -0.25f), b.String("Model00", "rock-00")});
    // The one group here with another group inside it, so the decoders have to go down a level.
    group("trigger", {b.String("Class", "CTrigger"), b.Group("Inner", {b.Int("x", 1)})});
    // Added to b directly and not through group, so its position is not in v.groups and no object
    // refers to it.
    b.Raw(258, "odd");
    v.bytes = b.Build();
    return v;
}

// Makes one region entry per group, with the model at the same index: the eleven models match the
// eleven groups, so wolf gets the wolf model and river the ocean.
std::vector<uint8_t> LevelRegion(const fuzz_level::Models& m, const Values& v) {
    const uint32_t models[] = {m.quad,  m.block, m.quad, m.quad,  m.quad,    m.decal,
                               m.decal, m.quad,  m.wolf, m.ocean, m.occluder};
    std::vector<RegionEntry> entries;
    for (size_t i = 0; i < v.groups.size(); ++i) {
        RegionEntry e;
        // Entries 0, 3, 6 and 9 have the top bit set on their model number, the others not, so
        // both forms occur. The modulo keeps the index in range should groups be added.
        e.modelBlock = models[i % std::size(models)] | (i % 3 == 0 ? 0x80000000u : 0u);
        // Name handles go in steps of 16 from 16: entry 0 gets 16, entry 1 gets 32, and they start
        // over after the last instance name. Handle 0 is never used.
        e.nameHandle = 16 * static_cast<uint32_t>(1 + i % std::size(fuzz_level::kInstanceNames));
        e.position = {10.0f * static_cast<float>(i), -5.0f * static_cast<float>(i), 2.0f};
        e.rotation = {0.0f, 0.1f, 0.5f * static_cast<float>(i)};
        e.scale = i == 1 ? 3.0f : 1.0f;
        e.valueIndex = v.groups[i];
        e.hasValues = 1;
        entries.push_back(e);
    }
    RegionEntry bare;  // no values, and a model handle past the directory
    bare.modelBlock = 999;
    bare.nameHandle = 48;
    entries.push_back(bare);
    return RegionPayload(entries);
}

// The builder is filled only for the model numbers BaseBlocks returns, which the region needs. Its
// own bytes go into no seed.
void LevelSeeds() {
    GrfBuilder grf;
    const fuzz_level::Models models = fuzz_level::BaseBlocks(grf);
    const Values values = ClassGroups();
    const std::vector<uint8_t> region = LevelRegion(models, values);
    // The four targets get the same three inputs. Their option bytes come to 0x29, 0x40 and 0xCB,
    // whose lowest two bits are 1, 0 and 3.
    for (const char* target : {"region_scene", "scene_terrain", "export_3ds", "export_gltf"}) {
        // Options: level, non-visible objects on/off, texture detail, bump maps.
        Seed(target, "be_all",
             fuzz_level::FuzzLevelInput(0x01 | 0x08 | 0x20, values.bytes, region));
        Seed(target, "testscene_visible",
             fuzz_level::FuzzLevelInput(0x00 | 0x40, values.bytes, region));
        Seed(target, "sum_bumps",
             fuzz_level::FuzzLevelInput(0x03 | 0x08 | 0xC0, values.bytes, region));
    }
    // This target decodes its whole input as a table, so the bytes go in without options or a
    // region.
    Seed("value_table", "classes", values.bytes);
    ValueTableBuilder nested;
    const int32_t x = nested.Int("x", 7);
    // The name x is used again one level down with another value, and s is an empty string.
    // Members must exist before their group, so x and y are built ahead of A.
    const int32_t y = nested.Group("y", {nested.Int("x", 8), nested.String("s", "")});
    nested.Group("A", {x, y, nested.Bool("b", 5), nested.Float("f", 1.0f)});
    Seed("value_table", "nested", nested.Build());
}

// The four trees of fuzz_model_decode need no bytes of their own: the choice byte picks
// one, 0xFF leaves every block whole.
void ModelDecodeSeeds() {
    // The sum with std::to_string promotes the byte to int, so the names end in the digits 0 to 3.
    for (uint8_t choice = 0; choice < 4; ++choice)
        Seed("model_decode", "tree" + std::to_string(choice), {choice, 0xFF, 0xFF, 0xFF});
}

// fuzz_model_graph: a block count, then per block type, name and length, then payloads.
void ModelGraphSeeds() {
    struct Block {
        uint8_t type, name;
        std::vector<uint8_t> payload;
    };
    // The count is stored less one, so the list must hold 1 to 256 blocks. A length is two bytes,
    // low byte first: 300 becomes 0x2C, 0x01, and a payload may not pass 65535 bytes. All headers
    // come before the first payload.
    auto input = [](const std::vector<Block>& blocks) {
        std::vector<uint8_t> out{static_cast<uint8_t>(blocks.size() - 1)};
        for (const Block& b : blocks) {
            out.push_back(b.type);
            out.push_back(b.name);
            out.push_back(static_cast<uint8_t>(b.payload.size()));
            out.push_back(static_cast<uint8_t>(b.payload.size() >> 8));
        }
        for (const Block& b : blocks)
            out.insert(out.end(), b.payload.begin(), b.payload.end());
        return out;
    };
    // Symbols: 16 "model", 32 "a.tga", 48 "", 64 "b.tga", 80 "bump.tga", 96 "sky".
    // Block types: 0 model (4), 1 geometry, 2 mapping, 3 material.
    const std::vector<MaterialHandles> materials = {{32, 48, 48}, {64, 80, 48}, {48, 48, 48}};
    Type2Geometry quad = Type2Quad();
    Type2Face tri;
    tri.corners = {3, 2, 1};
    // Puts the second material to use, the one that also names bump.tga.
    tri.material = 1;
    quad.faces.push_back(tri);
    Type1Geometry g1;
    g1.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    g1.corners = {{0, 1, 2}, {2, 1, 3}};
    // One normal per triangle corner: two triangles of three corners make 6. The count has to
    // follow g1.corners.
    g1.cornerNormals.assign(6, {0, 0, 1});
    Type1Mapping map1;
    map1.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    map1.corners = {{0, 1, 2}, {2, 1, 3}};
    // One material index per triangle, in the order of the corners above.
    map1.materials = {0, 1};
    const std::vector<uint8_t> material =
        MaterialBlockPayload(materials, kFixtureMaterialParameters);
    // Block 0 is the model in each tree, pointing at blocks 1 (geometry) and 2 (mapping).
    Seed("model_graph", "type2_mapped",
         input({{0, 0, ModelBlockPayload(16, 1, 2)},
                {1, 1, Type2GeometryPayload(quad)},
                {2, 2, Type2MappingPayload(3)},
                {3, 3, material}}));
    Seed("model_graph", "type1_mapped",
         input({{0, 0, ModelBlockPayload(16, 1, 2)},
                {1, 1, Type1GeometryPayload(g1)},
                {2, 2, Type1MappingPayload(3, map1)},
                {3, 3, material}}));
    // The mapping number is 0, and the input holds neither a mapping nor a material block.
    Seed("model_graph", "type1_bare",
         input({{0, 0, ModelBlockPayload(16, 1, 0)}, {1, 1, Type1GeometryPayload(g1)}}));
    // Two models sharing one geometry, one of them the sky's name, and a model pointing at
    // itself.
    Seed("model_graph", "shared",
         input({{0, 0, ModelBlockPayload(16, 2, 3)},
                {4, 5, ModelBlockPayload(96, 2, 0)},
                {1, 1, Type2GeometryPayload(quad)},
                {2, 2, Type2MappingPayload(4)},
                {3, 3, material},
                {5, 0, ModelBlockPayload(16, 5, 5)}}));
}

// fuzz_pid_file and fuzz_pid_files: byte 0 is the .pid length in 16-byte units.
void PidSeeds() {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}});
    // The texel count has to be width times height: 8 x 4 = 32 here, 4 x 2 = 8 for the next entry,
    // which repeats the id 0x11 at half the size.
    b.AddEntry(PidBuilder::Entry(0x11, 8, 4, 8, pal), std::vector<uint16_t>(32, 1), 3);
    b.AddEntry(PidBuilder::Entry(0x11, 4, 2, 8, pal, 4), std::vector<uint16_t>(8, 2));
    PidEntry bump = PidBuilder::Entry(0x22, 4, 4, 16, pal);
    bump.bumpMap = 1;
    std::vector<uint16_t> texels;
    for (uint32_t i = 0; i < 16; ++i)
        texels.push_back(PidBuilder::Texel16(i % 4, i * 4, i));
    b.AddEntry(bump, texels);
    PidEntry clear = PidBuilder::Entry(0x33, 8, 8, 8, -1);
    clear.transparent = 1;
    std::vector<uint16_t> holes(64, 1);
    // In a picture 8 texels wide, 9 and 10 are the second and third texels of the second row. They
    // are 0 and all others 1.
    holes[9] = holes[10] = 0;
    b.AddEntry(clear, holes);
    std::vector<uint8_t> pid = b.PidBytes();
    // Rounds up to a multiple of 16 with zero bytes: 100 becomes 115 / 16 = 7 units, or 112 bytes,
    // while 112 stays as it is.
    pid.resize((pid.size() + 15) / 16 * 16);  // the split counts whole units
    std::vector<uint8_t> input{static_cast<uint8_t>(pid.size() / 16)};
    input.insert(input.end(), pid.begin(), pid.end());
    // The .swp bytes need no length, being whatever follows the .pid part. Both calls must refer
    // to the same container for the iterators to form a range.
    input.insert(input.end(), b.SwpBytes().begin(), b.SwpBytes().end());
    // The length byte holds at most 255 units; 256 would be stored as 0 and split the input in the
    // wrong place, so such a seed is not written.
    if (pid.size() / 16 < 256) {
        Seed("pid_files", "four_entries", input);
    }
}

void PathSeeds() {
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Seed("level_paths", "levels", text("Levels/BE-130.swp"));
    // Mixes a backslash, an upper-case extension, a doubled folder name and an empty line between
    // the parts.
    Seed("level_paths", "lower", text("levels\\be-130.SWP\nData/data/\n\npatch/"));
    // The only hyphen is in the folder, so the file name itself has no number part.
    Seed("level_paths", "folder_hyphen", text("my-game/be.swp\n\nLevels"));
    Seed("level_paths", "bare", text("be-130.swp"));
}

void ObjectWindowSeeds() {
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Seed("object_window", "edited",
         text("\r\nValueTable for instance 4 \"Crate-01\":\r\n\r\ngroup Crate-01 = {\r\n    string "
              "Class = \"CInstance\"\r\n    bool Visible = FALSE\r\n    float Diffuse = 1e0\r\n "
              "   int Height = -3\r\n    group Inner = {\r\n    }\r\n}\r\n"));
    Seed("object_window", "renamed", text("group Other = { int x = 1 }"));
    // Writes no where the edited seed has FALSE, in a group that is otherwise well formed.
    Seed("object_window", "bad_bool", text("group Crate-01 = {\r\n bool Visible = no\r\n}"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    // Has to come before the calls below, which read it through Seed. Their order among themselves
    // is free, as each builds its own data.
    g_root = argv[1];
    LevelSeeds();
    ModelDecodeSeeds();
    ModelGraphSeeds();
    PidSeeds();
    PathSeeds();
    ObjectWindowSeeds();
    return 0;
}
