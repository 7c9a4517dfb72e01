// The terrain quadtree's level of detail: split, keep and merge decisions by distance, the
// edge midpoint flags, and the refinement of a whole tree as the camera moves. The height
// field is left unallocated, so the ground is flat at height 0.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/camera.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"

namespace {

class MeshLodTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTerrainHeightField();
        ResetCamera();
        DeleteTerrainTree();
    }
    void TearDown() override { DeleteTerrainTree(); }

    // A leaf of `level` with its (x0, y0) corner at the origin.
    static TerrainNode Leaf(int32_t level) {
        TerrainNode n;
        const float w = 8192.0f / static_cast<float>(1 << level);
        n.x1 = n.y1 = w;
        n.level = level;
        ComputeNodeBounds(n);
        return n;
    }

    // An eye above the node's centre with every edge midpoint `distance` away.
    static Vec3 EyeAtEdgeDistance(const TerrainNode& n, float distance) {
        const float half = (n.x1 - n.x0) * 0.5f;
        return {n.centreX, n.centreY, std::sqrt(distance * distance - half * half)};
    }
};

TEST_F(MeshLodTest, LeavesSplitWhenEveryEdgeAsksForADeeperLevel) {
    struct Case {
        int32_t level;
        float distance;
        int expected;
    } cases[] = {
        {8, 50.0f, +1},   // 32 wide: P = trunc(15.5 - log2(50 - 16)) = 10 > 8
        {10, 50.0f, 0},   // 8 wide: P = trunc(15.5 - log2(46)) = 9
        {11, 10.0f, +1},  // 4 wide: P = trunc(15.5 - log2(8)) = 12 > 11
        {12, 1.0f, 0},    // the deepest level never splits
    };
    for (const Case& c : cases) {
        TerrainNode n = Leaf(c.level);
        EXPECT_EQ(MeshLodPolicy(n, EyeAtEdgeDistance(n, c.distance)), c.expected)
            << "level " << c.level << " at " << c.distance;
    }
}

TEST_F(MeshLodTest, EdgeFlagsMarkTheEdgesNearTheCamera) {
    // A level-10 leaf (8 wide) with the camera 20 units beyond its edge 1 (x = x1): that
    // edge is 16 away (P = 11) and wants its midpoint, the far edge 3 is 24 away (P = 10)
    // and does not, so the leaf stays, its fan matching the finer neighbour across edge 1.
    TerrainNode n = Leaf(10);
    const Vec3 eye{n.x1 + 20.0f, n.centreY, 0.0f};
    EXPECT_EQ(MeshLodPolicy(n, eye), 0);
    EXPECT_EQ(n.edgeMidpoint[1], 1);
    EXPECT_EQ(n.edgeMidpoint[3], 0);
}

TEST_F(MeshLodTest, ParentsOfLeavesMergeWhenFarAndTheRootNever) {
    CreateTerrainRoot();
    TerrainNode& root = *TerrainRoot();
    SplitNode(root);
    const Vec3 far{100000.0f, 100000.0f, 0.0f};
    EXPECT_EQ(MeshLodPolicy(root, far), 0);  // no parent: never merges
    TerrainNode& child = *root.children[0];
    SplitNode(child);
    EXPECT_EQ(MeshLodPolicy(child, far), -1);
    EXPECT_EQ(MeshLodPolicy(root, far), 0);  // a child is not a leaf
    UpdateMesh(root, far);
    EXPECT_TRUE(child.leaf);
    EXPECT_EQ(child.children[0], nullptr);
}

TEST_F(MeshLodTest, SplitChildrenFollowTheCornersInOrder) {
    CreateTerrainRoot();
    TerrainNode& n = *TerrainRoot();
    SplitNode(n);
    const float mid = (n.x0 + n.x1) * 0.5f;
    const float expected[4][4] = {{n.x0, n.y0, mid, mid},
                                  {mid, n.y0, n.x1, mid},
                                  {mid, mid, n.x1, n.y1},
                                  {n.x0, mid, mid, n.y1}};
    for (int i = 0; i < 4; ++i) {
        const TerrainNode& c = *n.children[i];
        EXPECT_FLOAT_EQ(c.x0, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(c.y0, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(c.x1, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(c.y1, expected[i][3]) << i;
        EXPECT_EQ(c.level, 1);
        EXPECT_EQ(c.parent, &n);
        EXPECT_TRUE(c.leaf);
        EXPECT_FLOAT_EQ(c.sphere.radius, 1.5f * (mid - n.x0));
    }
}

TEST_F(MeshLodTest, RefinementReachesTwoUnitLeavesUnderTheCameraAndCoarsensAway) {
    CreateTerrainRoot();
    TerrainNode& root = *TerrainRoot();
    const Vec3 eye{1.0f, 1.0f, 2.0f};
    UpdateMesh(root, eye);
    // Walk down to the leaf under the eye.
    std::function<const TerrainNode*(const TerrainNode&)> leafAt =
        [&](const TerrainNode& n) -> const TerrainNode* {
        if (n.leaf)
            return &n;
        for (const TerrainNode* c : n.children)
            if (eye.x >= c->x0 && eye.x <= c->x1 && eye.y >= c->y0 && eye.y <= c->y1)
                return leafAt(*c);
        return nullptr;
    };
    const TerrainNode* under = leafAt(root);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->level, kDeepestTerrainLevel);
    EXPECT_FLOAT_EQ(under->x1 - under->x0, 2.0f);

    std::function<int(const TerrainNode&)> leaves = [&](const TerrainNode& n) {
        if (n.leaf)
            return 1;
        int k = 0;
        for (const TerrainNode* c : n.children)
            k += leaves(*c);
        return k;
    };
    const int nearCount = leaves(root);
    // Far away, merging goes one level per update until only the root's children remain.
    const Vec3 away{100000.0f, 100000.0f, 0.0f};
    for (int frame = 0; frame < 20; ++frame)
        UpdateMesh(root, away);
    EXPECT_EQ(leaves(root), 4);
    EXPECT_GT(nearCount, 40);
}

}  // namespace
