#include "render/terrain/terrain_mesh.h"

#include <GL/gl.h>

#include "render/camera.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "scene/view_settings.h"

namespace {

TerrainTextureBind g_bindTexture = nullptr;
const TerrainNode* g_boundSource = nullptr;  // whose texture the fans now draw with

// Binds the texture that `source` (a node with a baked texture, or none) lends the fans.
void UseTextureOf(const TerrainNode* source) {
    if (source == g_boundSource)
        return;
    g_boundSource = source;
    if (source != nullptr && g_bindTexture != nullptr)
        g_bindTexture(*source);
    else
        glBindTexture(GL_TEXTURE_2D, 0);
}

void FanVertex(float x, float y, bool withNormal) {
    if (withNormal) {
        const Vec3 n = TerrainNormal(x, y);
        glNormal3f(n.x, n.y, n.z);
    }
    glVertex3f(x, y, TerrainHeight(x, y));
}

// Centre, then each corner followed by its edge's midpoint when the edge asks for one, then
// corner 0 again to close the fan.
void DrawFan(const TerrainNode& node, bool withNormals) {
    const float cornerX[4] = {node.x0, node.x1, node.x1, node.x0};
    const float cornerY[4] = {node.y0, node.y0, node.y1, node.y1};
    glBegin(GL_TRIANGLE_FAN);
    FanVertex(node.centreX, node.centreY, withNormals);
    for (int i = 0; i < 4; ++i) {
        FanVertex(cornerX[i], cornerY[i], withNormals);
        if (node.edgeMidpoint[i]) {
            const int j = (i + 1) % 4;
            FanVertex((cornerX[i] + cornerX[j]) * 0.5f, (cornerY[i] + cornerY[j]) * 0.5f,
                      withNormals);
        }
    }
    FanVertex(cornerX[0], cornerY[0], withNormals);
    glEnd();
}

bool InFarFrustum(const TerrainNode& node) {
    return FrustumContains(FarFrustum(), node.sphere.centre, node.sphere.radius);
}

}  // namespace

void SetTerrainTextureBind(TerrainTextureBind bind) {
    g_bindTexture = bind;
}

namespace {

// The nearest node at or above `node` with a baked texture draws the ground: normally the
// texture leaf itself; until its bake, the node above it that handed its texture down, or
// the children that kept theirs when it took their place. The texture planes span that
// node's square, so a smaller node shows its own part of the larger texture.
void DrawTerrainNodeWith(const TerrainNode& node, const TerrainNode* source) {
    if (!InFarFrustum(node))
        return;
    if (node.texture != nullptr && node.textureBaked)
        source = &node;
    if (node.leaf) {
        UseTextureOf(source);
        DrawFan(node, true);
        return;
    }
    for (const TerrainNode* child : node.children)
        if (child != nullptr)
            DrawTerrainNodeWith(*child, source);
}

}  // namespace

void DrawTerrainNode(const TerrainNode& node) {
    g_boundSource = nullptr;
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawTerrainNodeWith(node, nullptr);
}

void DrawTerrainNodeOutline(const TerrainNode& node) {
    if (!InFarFrustum(node))
        return;
    if (node.leaf) {
        DrawFan(node, false);
        return;
    }
    for (const TerrainNode* child : node.children)
        if (child != nullptr)
            DrawTerrainNodeOutline(*child);
}

void DrawTerrain() {
    const TerrainNode* root = TerrainRoot();
    if (root == nullptr)
        return;
    glPushMatrix();
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glColor3f(1.0f, 1.0f, 1.0f);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_CULL_FACE);
    // Ground with no baked texture to draw with must not pick up whatever texture the last
    // object left bound: DrawTerrainNode starts from none, so it stays plain.
    DrawTerrainNode(*root);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();

    if (GetViewSettings().terrainOutline) {
        glPushMatrix();
        const bool lighting = glIsEnabled(GL_LIGHTING);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor3f(0.0f, 1.0f, 1.0f);
        glLineWidth(1.0f);
        glPolygonOffset(-1.1f, -2.0f);
        glEnable(GL_POLYGON_OFFSET_LINE);
        DrawTerrainNodeOutline(*root);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        if (lighting)
            glEnable(GL_LIGHTING);
        glPopMatrix();
    }
}
