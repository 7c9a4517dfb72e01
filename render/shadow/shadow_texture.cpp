/*
 * Lends shadow textures to receivers and takes them back, making a new GL texture only when the
 * free stack is empty. DeleteAll and Forget both destroy the records, so pointers still on loan
 * die with them.
 */
#include "render/shadow/shadow_texture.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

constexpr int32_t kShadowTextureSize = 128;

ShadowTexturePool g_pool;

}  // namespace

ShadowTexture* ShadowTexturePool::Acquire() {
    // A reused texture still holds its last receiver's texels, so RenderReceivers marks the
    // borrower dirty after acquiring one.
    if (!free_.empty()) {
        ShadowTexture* texture = free_.back();
        free_.pop_back();
        return texture;
    }
    auto texture = std::make_unique<ShadowTexture>();
    texture->width = kShadowTextureSize;
    texture->height = kShadowTextureSize;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, texture->width, texture->height, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minification filter samples mipmaps, and with level 0 alone the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texture->glName = name;
    // The unique_ptr keeps the record's address fixed when the vector grows, so lent pointers stay
    // valid.
    owned_.push_back(std::move(texture));
    return owned_.back().get();
}

void ShadowTexturePool::Release(ShadowTexture* texture) {
    if (texture == nullptr)
        return;
    // A texture handed back twice would later be lent to two receivers at once.
    if (std::find(free_.begin(), free_.end(), texture) != free_.end())
        return;
    free_.push_back(texture);
}

void ShadowTexturePool::DeleteAll() {
    for (const auto& texture : owned_) {
        if (texture->glName != 0) {
            const GLuint name = texture->glName;
            glDeleteTextures(1, &name);
        }
    }
    Forget();
}

void ShadowTexturePool::Forget() {
    free_.clear();
    owned_.clear();
}

ShadowTexturePool& GetShadowTexturePool() {
    return g_pool;
}

void ResetShadowTexturePool() {
    g_pool.Forget();
}
