// A frame's bakes drawn each into a target of their own and copied together at the frame's
// end: every texture gets its own bake, texel for texel what the one off-screen target gives.
#include "render/terrain/terrain_bake_targets.h"

#include "terrain_texture_fixture.h"

class TerrainBakeTargetsTest : public TerrainTextureTest {
protected:
    // The nodes' bakes as one frame's, all within the frame's limits.
    void FrameOfBakes(std::vector<TerrainNode*> nodes) {
        TerrainTextureState& state = GetTerrainTextureState();
        state.bakeLimit = std::numeric_limits<int32_t>::max();
        BeginTargetWork();
        BeginTerrainBakes();
        for (TerrainNode* node : nodes) {
            node->textureDirty = 1;
            BakeTerrainTexture(*node);
        }
        EndTerrainBakes();
        EndTargetWork();
    }
};

TEST_F(TerrainBakeTargetsTest, MoreBakesThanTargetsEachReachTheirOwnTexture) {
    // Side by side squares of their own colour, one per node, more than there are targets.
    const int n = kTerrainBakeTargets + 3;
    std::vector<TerrainNode> nodes;
    for (int k = 0; k < n; ++k) {
        const float x = 64.0f * static_cast<float>(k);
        TerrainObject(1, {x + 32.0f, 32.0f, 0.0f}, 20.0f,
                      {static_cast<float>(k % 2), static_cast<float>(k % 3) * 0.5f,
                       static_cast<float>(k) / static_cast<float>(n)});
        nodes.push_back(Node(x, 0.0f, 64.0f));
    }
    std::vector<TerrainNode*> order;
    for (TerrainNode& node : nodes)
        order.push_back(&node);
    // The first texture is baked a second time in the frame, last, over another node's
    // ground: that later bake is what it keeps.
    TerrainNode again = nodes[0];
    again.x0 = nodes[1].x0;
    again.x1 = nodes[1].x1;
    ComputeNodeBounds(again);
    order.push_back(&again);
    FrameOfBakes(order);
    EXPECT_EQ(TerrainBakeCopiesWaiting(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 1; k < n; ++k) {
        const float x = 64.0f * static_cast<float>(k) + 32.0f;
        EXPECT_TRUE(TexelNear(Texel(nodes[k], x, 32.0f), k % 2 ? 255 : 0,
                              (k % 3) * 255 / 2, 255 * k / n))
            << k;
        EXPECT_TRUE(TexelNear(Texel(nodes[k], x - 30.0f, 4.0f), kGround, kGround, kGround)) << k;
    }
    EXPECT_EQ(AllTexels(*nodes[0].texture), AllTexels(*nodes[1].texture));
    // Drawing goes back to the off-screen target (and then the window) as before.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(TerrainBakeTargetsTest, TexelsAreThoseOfTheOffscreenTargetWithAndWithoutShadows) {
    // Overlapping objects of two groups, small ones, and casters along a slanted light: the
    // blends and the alpha channel the shadows go through.
    GetCamera().position = {40.0f, 40.0f, 60.0f};
    const float s = 1.0f / std::sqrt(3.0f);
    GetLevelState().lightDirection = {s, -s, -s};
    TerrainObject(1, {30.0f, 34.0f, 0.0f}, 25.0f, {0.9f, 0.3f, 0.1f});
    TerrainObject(2, {50.0f, 40.0f, 0.0f}, 13.3f, {0.2f, 0.7f, 0.4f});
    TerrainObject(3, {12.3f, 50.1f, 0.0f}, 0.9f, {0.1f, 0.1f, 0.9f});
    Caster({20.0f, 20.0f, 10.0f}, 3.0f);
    Caster({45.5f, 30.2f, 4.0f}, 7.0f);
    for (const bool shadows : {false, true}) {
        GetViewSettings().terrainShadows = shadows;
        std::vector<TerrainNode> nodes = {Node(0.0f, 0.0f, 64.0f), Node(32.0f, 16.0f, 32.0f),
                                          Node(-16.0f, 8.0f, 128.0f)};
        std::vector<TerrainNode*> order;
        for (TerrainNode& node : nodes)
            order.push_back(&node);
        GetTerrainTextureState().ownTargets = false;
        FrameOfBakes(order);
        std::vector<std::vector<uint8_t>> shared;
        for (const TerrainNode& node : nodes)
            shared.push_back(AllTexels(*node.texture));
        GetTerrainTextureState().ownTargets = true;
        FrameOfBakes(order);
        ASSERT_EQ(GetTerrainTextureState().shadowsApplied, shadows);
        for (size_t k = 0; k < nodes.size(); ++k)
            EXPECT_TRUE(AllTexels(*nodes[k].texture) == shared[k])
                << "node " << k << (shadows ? " with" : " without") << " shadows";
        for (TerrainNode& node : nodes)
            ReleaseTerrainTexture(node.texture);
    }
}
