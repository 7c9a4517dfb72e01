// Drawing the terrain quadtree: one triangle fan per leaf that the far frustum lets through,
// with heights and normals from the height field, and the optional cyan outline.
#pragma once

struct TerrainNode;

// Inside the scene pass, with lighting, fog and depth test as the pass set them.
void DrawTerrain();
// One node's subtree: skipped whole when its sphere is outside the far frustum. Each fan is
// drawn with the texture of the nearest node at or above it whose texture is baked (the
// texture leaf's own, once baked), or untextured when there is none.
void DrawTerrainNode(const TerrainNode& node);
// The same traversal and fans, positions only (the outline).
void DrawTerrainNodeOutline(const TerrainNode& node);

// Binds a node's baked texture and sets its texture planes. The terrain textures
// install it; until then no node has a texture and the ground is drawn untextured.
using TerrainTextureBind = void (*)(const TerrainNode& node);
void SetTerrainTextureBind(TerrainTextureBind bind);
