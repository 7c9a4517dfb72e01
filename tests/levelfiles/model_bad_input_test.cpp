// Malformed model block trees: each must end in its message box and a failed decode, never a
// read past a block (run under AddressSanitizer in CI).
#include <gmock/gmock.h>

#include <functional>

#include "model_test_env.h"
#include "support/byte_reader.h"

namespace {

// The four payloads of one model tree, laid out as blocks 1 to 4 (block 0 is a filler, since
// a geometry handle of 0 means "none"). The handles between them are fixed by that layout.
struct Tree {
    std::vector<uint8_t> geometry;
    std::vector<uint8_t> material;  // empty with `mapping`: no material block
    std::vector<uint8_t> mapping;   // empty: no mapping block
    std::vector<uint8_t> model;
    bool hasMapping = true;
};

// These numbers are positions in the file and must follow the order of the AddBlock calls in
// DecodeTree. A block added in between would shift them, and the handles inside the payloads would
// then name the wrong blocks.
constexpr uint32_t kGeometryBlock = 1, kMaterialBlock = 2, kMappingBlock = 3, kModelBlock = 4;

// Overwrites one 32-bit word, counted in words from the start of the payload. The bound check is
// fatal, so a wrong index in a case reports itself and patches nothing. Such assertions need a
// function that returns void.
void SetWord(std::vector<uint8_t>& payload, size_t word, uint32_t value) {
    ASSERT_LE(word * 4 + 4, payload.size());
    PatchU32(payload, word * 4, value);
}

// Three positions and two triangles. The normals go by corner and not by position, hence 6 of them
// for 2 faces.
Type1Geometry SmallType1() {
    Type1Geometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.corners = {{0, 1, 2}, {2, 1, 0}};
    g.cornerNormals.assign(6, {0, 0, 1});
    return g;
}

// Has the same two faces as SmallType1, since the face counts of mapping and geometry must agree.
// The materials 0 and 1 are the two that Materials() provides.
Type1Mapping SmallMapping() {
    Type1Mapping m;
    m.uv = {{0, 0}, {1, 0}, {0, 1}};
    m.corners = {{0, 1, 2}, {2, 1, 0}};
    m.materials = {0, 1};
    return m;
}

// A quad and a triangle over six entries: 4 + 3 = 7 words of index list and 2 + 1 = 3 triangles.
// The word offsets used in the tests below depend on these sizes.
Type2Geometry SmallType2() {
    Type2Geometry g = Type2Entries(6);
    g.faces = {Face({0, 1, 2, 3}, 0), Face({3, 4, 5}, 1)};
    return g;
}

}  // namespace

// Each case starts from a tree that decodes, breaks one thing in it and passes it to DecodeTree.
// The payloads contain symbol handles, so the handles taken in SetUp have to mean the same names
// in every file built later.
class ModelBadInputTest : public ModelTest {
public:  // the case tables build their trees through these
    // Names: symbol 16 is the model's, 32 and 48 are material names.
    void SetUp() override {
        ModelTest::SetUp();
        modelName = builder.AddSymbol("broken");
        nameA = builder.AddSymbol("a.tga");
        nameB = builder.AddSymbol("b.tga");
    }

    // Two materials, so 0 and 1 are the valid indices and anything else in a face is out of range.
    std::vector<uint8_t> Materials() const {
        return MaterialBlockPayload({{nameA, nameA, nameA}, {nameB, nameA, nameB}},
                                    kFixtureMaterialParameters);
    }
    Tree Type1Tree() const {
        return {Type1GeometryPayload(SmallType1()), Materials(),
                Type1MappingPayload(kMaterialBlock, SmallMapping()), ModelPayload(true), true};
    }
    // The model block gets a mapping handle of 0, and both the mapping and the material payloads
    // stay empty.
    Tree Type1TreeWithoutMapping() const {
        return {Type1GeometryPayload(SmallType1()), {}, {}, ModelPayload(false), false};
    }
    // The mapping of this layout holds nothing but the material handle, four bytes in all, and
    // that size is what tells it from a type 1 mapping.
    Tree Type2Tree() const {
        return {Type2GeometryPayload(SmallType2()), Materials(),
                Type2MappingPayload(kMaterialBlock), ModelPayload(true), true};
    }
    std::vector<uint8_t> ModelPayload(bool withMapping) const {
        return ModelBlockPayload(modelName, kGeometryBlock, withMapping ? kMappingBlock : 0);
    }

    // Builds the tree into a fresh block file and decodes it.
    Model* DecodeTree(const Tree& tree) {
        // A fresh builder is used for each tree, so blocks of an earlier case cannot stay behind
        // and shift the numbering.
        GrfBuilder b;
        // The handles are forced to the values from SetUp because the payloads were already built
        // with them. Newly assigned ones could differ.
        b.AddSymbolWithHandle(modelName, "broken");
        b.AddSymbolWithHandle(nameA, "a.tga");
        b.AddSymbolWithHandle(nameB, "b.tga");
        const uint32_t filler = b.AddSymbol("filler");
        // Takes number 0, so that the geometry gets 1 and can be told from "none".
        b.AddBlock(9, filler, {});
        b.AddBlock(kFixtureGeometryBlockType, filler, tree.geometry);
        // Empty payloads are added too. Leaving out the block of a tree without material would
        // move the model away from block 4.
        b.AddBlock(kFixtureMaterialBlockType, filler, tree.material);
        b.AddBlock(kFixtureMappingBlockType, filler, tree.mapping);
        b.AddBlock(kGrfModelBlockType, modelName, tree.model);
        // Frees the file of the previous decode, so no model may be looked up until
        // SetModelBlockFile has been given the new one.
        grf = std::make_unique<GrfFile>();
        EXPECT_TRUE(grf->LoadFromBytes(b.Build()));
        SetModelBlockFile(grf.get());
        // Drops the boxes of earlier decodes, so those found afterwards belong to this tree alone.
        platform.Reset();
        return GetModel(kModelBlock, 0x3F800000);
    }

    uint32_t modelName = 0, nameA = 0, nameB = 0;
};

// The baseline for the tests below: as the untouched trees decode without a box, a failure there
// comes from the one thing a case has changed.
TEST_F(ModelBadInputTest, TheUnbrokenTreesDecode) {
    EXPECT_NE(DecodeTree(Type1Tree()), nullptr);
    // All trees put their model at block 4, so a cached model from the previous tree would answer
    // for the next one.
    ResetModelCache();
    EXPECT_NE(DecodeTree(Type1TreeWithoutMapping()), nullptr);
    ResetModelCache();
    EXPECT_NE(DecodeTree(Type2Tree()), nullptr);
    EXPECT_TRUE(platform.MessageBoxes().empty());
}

// Each tree breaks one rule and keeps the rest intact, including the sizes, so that the check
// being tested is the one that speaks and not the overrun check.
TEST_F(ModelBadInputTest, EachCheckShowsItsMessageAndFailsTheDecode) {
    struct Case {
        const char* what;
        std::function<Tree(ModelBadInputTest&)> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"name word differs from the block's name",
         [](auto& t) {
             Tree tree = t.Type2Tree();
             // The block itself is still filed under modelName, so its symbol and the name word
             // inside it disagree.
             tree.model = ModelBlockPayload(t.nameA, kGeometryBlock, kMappingBlock);
             return tree;
         },
         "Main symbol handle's don't match"},
        {"geometry handle 0",
         [](auto& t) {
             Tree tree = t.Type2Tree();
             tree.model = ModelBlockPayload(t.modelName, 0, kMappingBlock);
             return tree;
         },
         "Main block has no geometry"},
        {"mapping without material",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             // Word 0 of a mapping is its material handle. The model still names the mapping,
             // which is then left without a material.
             SetWord(tree.mapping, 0, 0);
             return tree;
         },
         "Mapping but no material"},
        {"type 1 face counts differ",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             // Word 4 is the geometry's face count: 1 here against 2 in the mapping. It is lowered
             // and not raised, so the block still holds all that it declares.
             SetWord(tree.geometry, 4, 1);
             return tree;
         },
         "type1 NumFaces not match"},
        {"type 1 position index past the positions",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             // 10 header words and 3 positions of 3 words put the faces at word 19, and corner 1
             // of face 1 is 4 words further, at 23. Three positions allow indices 0 to 2, so 3 is
             // the first bad one.
             SetWord(tree.geometry, 10 + 9 + 4, 3);  // face 1, corner 1
             return tree;
         },
         "face overrun"},
        {"type 1 texture vertex past the mapping's",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             // 3 header words and 3 texture vertices of 2 words put the corners at word 9, so
             // corner 2 of face 1 is word 14.
             SetWord(tree.mapping, 3 + 6 + 5, 3);  // face 1, corner 2
             return tree;
         },
         "face overrun"},
        {"type 1 corner index past 3F without mapping",
         [](auto& t) {
             Type1Geometry g = SmallType1();
             // Raises the positions from 3 to 10, so that index 6 passes the check against the
             // positions and only the limit of three corners per face can refuse it.
             for (int i = 0; i < 7; ++i)
                 g.positions.push_back({});
             g.corners[0][0] = 6;  // a position, but 6 is not below 3F = 6
             Tree tree = t.Type1TreeWithoutMapping();
             tree.geometry = Type1GeometryPayload(g);
             return tree;
         },
         "face overrun"},
        {"normal count 10",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             // Real entries are added along with the count, so the block is long enough and the
             // count itself is what gets refused.
             for (int i = 0; i < 4; ++i)
                 g.normals.push_back(g.normals[0]);
             g.normalCount = 10;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "Unexpected number of normals"},
        {"normal entry word that must be 1",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.normals[4].one = 2;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "New values in geom2 normal list"},
        {"normal entry word that must be 0",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.normals[0].zero = 1;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "New values in geom2 normal list"},
        {"normal entry naming a position the block does not have",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             // The six positions are numbered 0 to 5, so 6 is the first number that names none.
             g.normals[2].position = 6;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "index over"},
        {"tex.flags 2",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.faces[1].flags = 2;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "New value for geom2 tex.flags"},
        {"tex.i2 1",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.faces[0].i2 = 1;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "New value for geom2 tex.i2"},
        {"tex.i3 varies",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             // One face is changed and the other keeps its value. The check compares the faces
             // with each other, so changing both alike would not set it off.
             g.faces[1].i3 = 7;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "Varying values for geom2 tex.i3"},
        {"corner index equal to nn",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             // Six entries allow 0 to 5, so this is the smallest index that must fail.
             g.faces[1].corners[2] = 6;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "index over"},
        {"face material 5 of two",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.faces[1].material = 5;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "Can't write type 1 yet"},
        {"negative face material",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             g.faces[0].material = -1;
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "Can't write type 1 yet"},
        {"face of one corner (the count expects one triangle less)",
         [](auto& t) {
             Type2Geometry g = SmallType2();
             // At corners minus 2 per face the total is 2 + 1 - 1 = 2 triangles, while the quad
             // and the triangle alone make 3. The mismatch is what ends the decode.
             g.faces.push_back(Face({0}, 0));
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         },
         "Can't write type 1 yet"},
    };
    for (const Case& c : cases) {
        // The cases share one model handle, so the cache is emptied before each of them.
        ResetModelCache();
        Model* model = DecodeTree(c.make(*this));
        EXPECT_EQ(model, nullptr) << c.what;
        EXPECT_EQ(OnlyMessage(), c.message) << c.what;
        // A model that failed halfway must not stay in the list, where later code would take it
        // for a complete one.
        EXPECT_TRUE(ModelList().empty()) << c.what;
    }
}

// Counts that the data cannot hold, negative counts, offsets past the end, sizes that wrap in
// 32 bits, and handles that name no block.
TEST_F(ModelBadInputTest, CountsAndHandlesPastTheDataFailWithTheOverrunMessage) {
    struct Case {
        const char* what;
        std::function<Tree(ModelBadInputTest&)> make;
    };
    // Returns a function that builds the tree when the loop calls it. Word and value are captured
    // by copy, since these parameters are gone by then.
    auto type1Word = [](size_t word, uint32_t value) {
        return [=](ModelBadInputTest& t) {
            Tree tree = t.Type1TreeWithoutMapping();
            SetWord(tree.geometry, word, value);
            return tree;
        };
    };
    auto type2Word = [](size_t word, uint32_t value) {
        return [=](ModelBadInputTest& t) {
            Tree tree = t.Type2Tree();
            SetWord(tree.geometry, word, value);
            return tree;
        };
    };
    // Needs the mapped type 1 tree, as only its mapping has counts: word 1 is c and word 2 is f,
    // after the material handle in word 0.
    auto mappingWord = [](size_t word, uint32_t value) {
        return [=](ModelBadInputTest& t) {
            Tree tree = t.Type1Tree();
            SetWord(tree.mapping, word, value);
            return tree;
        };
    };
    auto materialCount = [](uint32_t n) {
        return [=](ModelBadInputTest& t) {
            Tree tree = t.Type2Tree();
            SetWord(tree.material, 0, n);
            return tree;
        };
    };
    // 11 header words, 6 positions of 3, 6 normal entries of 8 and 7 index words: 11 + 18 + 48 + 7
    // = 84. A face record takes 10 words, with the corner count first and the start second, so
    // faceRecords + 10 is the corner count of face 1.
    const size_t faceRecords = 11 + 3 * 6 + 8 * 6 + 7;  // SmallType2: nv 6, nn 6, fls 7
    // Some counts are chosen to wrap: 0x40000000 faces of 12 bytes need 0x300000000 bytes, whose
    // low 32 bits are 0, so a size worked out in 32 bits would seem to fit. Others miss by little:
    // a start of 5 with 4 corners ends at 9 in a list of 7.
    const std::vector<Case> cases = {
        {"type 1 V huge", type1Word(3, 0x7FFFFFFF)},
        {"type 1 V negative", type1Word(3, 0xFFFFFFFF)},
        {"type 1 F huge", type1Word(4, 0x40000000)},
        {"type 1 F one more than stored", type1Word(4, 3)},
        {"type 2 nv huge", type2Word(6, 0x55555555)},
        {"type 2 nn huge", type2Word(7, 0x7FFFFFFE)},
        {"type 2 nn negative", type2Word(7, 0xFFFFFFFC)},
        {"type 2 fls negative", type2Word(8, 0xFFFFFFFF)},
        {"type 2 nf negative", type2Word(10, 0xFFFFFFFF)},
        {"type 2 nf one more than stored", type2Word(10, 3)},
        {"type 2 face start past the index list", type2Word(faceRecords + 1, 5)},
        {"type 2 corner count past the index list", type2Word(faceRecords, 8)},
        {"type 2 corner count huge", type2Word(faceRecords + 10, 0xFFFFFFFF)},
        {"mapping c huge", mappingWord(1, 0x40000000)},
        {"mapping f huge", mappingWord(2, 0x40000000)},
        {"material count negative", materialCount(0xFFFFFFFF)},
        {"material count whose size wraps in 32 bits", materialCount(0x2AAAAAAA)},
        {"material count one more than stored", materialCount(3)},
        {"type 2 faces that all name one range of the index list",
         [](auto& t) {
             // Eight hexagons on the same six index words: 32 triangles from a list of 6.
             Type2Geometry g = Type2Entries(6);
             g.faces = {Face({0, 1, 2, 3, 4, 5}, 0)};
             // Each of these faces lies within the index list, so a check of single ranges lets
             // them pass. Only the total shows that a small block claims far more triangles than
             // its data can make up.
             for (int i = 0; i < 7; ++i) {
                 Type2Face shared = Face({}, 0);
                 shared.start = 0;
                 shared.cornerCount = 6;
                 g.faces.push_back(shared);
             }
             Tree tree = t.Type2Tree();
             tree.geometry = Type2GeometryPayload(g);
             return tree;
         }},
        {"geometry handle names no block",
         [](auto& t) {
             Tree tree = t.Type2Tree();
             // The file has blocks 0 to 4 only. Unlike 0, this handle does not mean "none", so it
             // gets the overrun message and not the one about missing geometry.
             tree.model = ModelBlockPayload(t.modelName, 77, kMappingBlock);
             return tree;
         }},
        {"material handle names no block",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             SetWord(tree.mapping, 0, 0x0FFFFFF0);
             return tree;
         }},
        {"empty geometry block",
         [](auto& t) {
             Tree tree = t.Type1Tree();
             // The block keeps its number and can still be found, but there is not even a first
             // word to read.
             tree.geometry.clear();
             return tree;
         }},
    };
    for (const Case& c : cases) {
        ResetModelCache();
        EXPECT_EQ(DecodeTree(c.make(*this)), nullptr) << c.what;
        EXPECT_EQ(OnlyMessage(), kModelDataOverrun) << c.what;
    }
}

// Every block of each layout cut at every word boundary (and one byte into each word): the
// decode fails with one message box and never reads past the cut.
TEST_F(ModelBadInputTest, TruncationAtEveryFieldBoundaryFails) {
    // Together the three trees cover both geometry layouts, and type 1 both with and without a
    // mapping.
    const std::vector<std::pair<const char*, Tree>> trees = {
        {"type 1 mapped", Type1Tree()},
        {"type 1 plain", Type1TreeWithoutMapping()},
        {"type 2", Type2Tree()},
    };
    for (const auto& [name, original] : trees) {
        const Tree& full = original;
        for (int part = 0; part < 4; ++part) {
            // A pointer to member lets one loop cut any of the four payloads, first from the full
            // tree for its size and then in the copy.
            std::vector<uint8_t> Tree::*member = part == 0   ? &Tree::model
                                                 : part == 1 ? &Tree::geometry
                                                 : part == 2 ? &Tree::mapping
                                                             : &Tree::material;
            const size_t size = (full.*member).size();
            // Stops short of the full size, which would decode. For a payload that the tree lacks
            // the size is 0, so nothing is cut.
            for (size_t cut = 0; cut < size; ++cut) {
                // A cut at a word boundary drops whole fields, and one byte further leaves a word
                // that is only partly there. The other two offsets in a word would add no new kind
                // of cut.
                if (cut % 4 != 0 && cut % 4 != 1)
                    continue;
                // A four-byte mapping block is how type 2 is marked: not a truncation.
                if (member == &Tree::mapping && cut == 4)
                    continue;
                // Cuts a copy, so each round starts again from the complete tree.
                Tree tree = full;
                (tree.*member).resize(cut);
                ResetModelCache();
                EXPECT_EQ(DecodeTree(tree), nullptr) << name << " part " << part << " cut " << cut;
                const auto boxes = platform.MessageBoxes();
                // Fatal, because the next check reads the first box. More than one would mean that
                // the decode went on after its first error.
                ASSERT_EQ(boxes.size(), 1u) << name << " part " << part << " cut " << cut;
                // Only the caption is compared, because the message depends on which check the cut
                // runs into first.
                EXPECT_EQ(boxes[0].caption, "Unexpected Grellmoor Event");
            }
        }
    }
}

TEST_F(ModelBadInputTest, FailedDecodesAreNotCachedAndCountNothing) {
    Tree tree = Type2Tree();
    // Word 7 is the number of normal entries, raised here from 6 to 10 without adding any entries.
    SetWord(tree.geometry, 7, 10);
    EXPECT_EQ(DecodeTree(tree), nullptr);
    EXPECT_EQ(GetModel(kModelBlock, 0x3F800000), nullptr);  // decoded (and reported) again
    // DecodeTree clears the boxes before it decodes, so the two are one from its own attempt and
    // one from the direct call after it. A remembered failure would have left the count at 1.
    EXPECT_EQ(platform.MessageBoxes().size(), 2u);
    EXPECT_TRUE(ModelList().empty());
    // Triangles may be added to the totals only once a model is complete. Otherwise each failed
    // attempt would push the counts up for a model that is not there.
    EXPECT_EQ(gVisibleTris.value, 0);
    EXPECT_EQ(gTotalTris.value, 0);
}
