/*
 * Checks the text printed for an instance and its model, once for the object window and once for
 * the debugger output. The fixture installs a sink that gathers the window text and a scripted
 * platform that captures the debug text, so each test fills an instance, calls one function and
 * compares the whole string. The sink is a global pointer into the fixture and must be cleared
 * before the fixture goes.
 */
#include <gmock/gmock.h>

#include "levelfiles/model.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "scene/describe_instance.h"
#include "scene/describe_model.h"
#include "scene/instance.h"

namespace {

// Collects what is printed to the object window (line ends back to "\n").
class TextSink : public ObjectWindowSink {
public:
    void Open() override { text.clear(); }
    void Insert(const std::string& t) override {
        for (char c : t) {
            if (c != '\r')
                text += c;
        }
    }
    // Leaves a mark in the text, so the comparison also proves that scrolling up happens once,
    // after the last insert.
    void ScrollTop() override { text += "<top>"; }
    std::string text;
};

class InstanceDescribeTest : public ::testing::Test {
protected:
    InstanceDescribeTest() : scope(platform) { SetObjectWindowSink(&sink); }
    ~InstanceDescribeTest() override { SetObjectWindowSink(nullptr); }

    // A model of four vertices: 0 used twice, 1 and 2 once, 3 never.
    static Model SmallModel() {
        Model m;
        m.name = "crate_small";
        m.handle = static_cast<int32_t>(0x800006C6u);  // top bit set over block number 1734
        m.geometryKind = 2;
        m.referencePoint = {1.5f, -2.25f, 0.004f};
        m.materialParameters = {50, 50, 50, 100, 0};
        m.vertices.resize(4);
        // By corners, vertex 0 occurs three times, 2 twice, 1 once and 3 not at all. Three of four
        // are used, the expected 75%; two of four occur more than once, which agrees with the 50%.
        m.faces = {{{0, 1, 0}, 0}, {{2, 0, 2}, 1}};
        ModelMaterial textured;
        textured.textured = 1;
        textured.pidIndex = 17;
        textured.textureName = "wood\\crate.tga";
        m.materials = {textured, ModelMaterial{}};
        return m;
    }

    TextSink sink;
    ScriptedPlatform platform;
    ScopedPlatform scope;
};

}  // namespace

TEST_F(InstanceDescribeTest, DescribeInstancePrintsPlacementModelNumberAndModel) {
    Model m = SmallModel();
    Instance i;
    i.index = 42;
    i.name = "crate01";
    i.model = &m;
    // 1.25 is exact in binary and lies halfway between two printed values; the expected 1.2 takes
    // the even digit.
    i.position = {1.25f, -3.0f, 100.04f};
    i.rotation = {0.0f, 1.5708f, -3.14159f};
    i.scale = 1.5f;
    DescribeInstance(i);
    EXPECT_EQ(sink.text,
              "\nInstance:    42 \"crate01\""
              "\n  position: <1.2, -3.0, 100.0>"
              "\n  rotation: <0.00, 1.57, -3.14>"
              "\n  scale:    1.50"
              "\n\nModel:  1734 \"crate_small\""
              "\nSource geometry type: 2"
              "\n4 Vertices, 2 Faces, 2 Materials"
              "\nPivot Offset: 1.50, -2.25, 0.00"
              "\n\nMaterials:"
              "\nLighting 50 50 50 100 0"
              "\n  0: pid texture 17 'wood\\crate.tga'"
              "\n  1: no texture"
              "\n\nFaces:\n<not shown>"
              "\n\nVerts:\n<not shown>"
              "\nVerts used:   75%"
              "\nVerts reused: 50%"
              "<top>");
}

TEST_F(InstanceDescribeTest, LogInstanceGoesToTheDebuggerOutput) {
    Model m = SmallModel();
    Instance i;
    i.index = 7;
    i.name = "tree";
    i.model = &m;
    i.scale = 1.0f;
    LogInstance(i);
    EXPECT_EQ(platform.DebugText(),
              "\n\nInstance:     7 tree"
              "\nModel:     1734 crate_small"
              "\n  position: <0.0, 0.0, 0.0>"
              "\n  rotation: <0.00, 0.00, 0.00>"
              "\n  scale:    1.00");
    // The log form must not touch the window, even though a sink is installed.
    EXPECT_TRUE(sink.text.empty());
}

// With no vertices a percentage would divide by zero, so both figures are expected as 0.
TEST_F(InstanceDescribeTest, VertexUseOfAModelWithoutVerticesIsZero) {
    Model empty;
    const VertexUse use = ComputeVertexUse(empty);
    EXPECT_EQ(use.usedPercent, 0u);
    EXPECT_EQ(use.reusedPercent, 0u);
    DescribeModel(empty);
    EXPECT_THAT(sink.text, ::testing::HasSubstr("\nVerts used:   0%\nVerts reused: 0%<top>"));
}
