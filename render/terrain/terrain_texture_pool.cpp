#include "render/terrain/terrain_texture_pool.h"

#include <GL/gl.h>

#include "render/terrain/terrain_bake_targets.h"

namespace {

TerrainTexturePool g_pool;

void CreateGlTexture(TerrainTexture& texture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Edge clamping rather than the plain clamp: with linear filtering the plain clamp
    // blends the black border into the outermost texels, which draws a dark seam along
    // every node edge. The bake widens its view by half a texel so that the edge texels
    // sit exactly on the node's edges, which is what edge clamping samples.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, texture.width, texture.height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    texture.glName = name;
}

}  // namespace

TerrainTexturePool& GetTerrainTexturePool() {
    return g_pool;
}

TerrainTexture* AcquireTerrainTexture() {
    if (!g_pool.free.empty()) {
        TerrainTexture* texture = g_pool.free.back();
        g_pool.free.pop_back();
        return texture;
    }
    g_pool.all.push_back(std::make_unique<TerrainTexture>());
    TerrainTexture* texture = g_pool.all.back().get();
    CreateGlTexture(*texture);
    return texture;
}

void ReleaseTerrainTexture(TerrainTexture* texture) {
    if (texture != nullptr)
        g_pool.free.push_back(texture);
}

void DeleteTerrainTexturePool() {
    DeleteTerrainBakeTargets();  // their copies would go to the textures deleted here
    for (const auto& texture : g_pool.all) {
        const GLuint name = texture->glName;
        if (name != 0)
            glDeleteTextures(1, &name);
    }
    ResetTerrainTexturePool();
}

void ResetTerrainTexturePool() {
    ResetTerrainBakeTargets();
    g_pool.all.clear();
    g_pool.free.clear();
}
