// The 128 x 128 alpha textures that hold, seen from the light, where other objects cover a
// receiving object, and the pool they are recycled through.
//
// The pool owns every texture it ever created; a receiver only borrows one. Textures go back
// to the pool's free stack when their receiver stops receiving, and the GL names are deleted
// only by DeleteAll at program end (the GL context must then still be current).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ShadowTexture {
    int32_t width = 128;
    int32_t height = 128;
    uint32_t glName = 0;
};

class ShadowTexturePool {
public:
    // A free texture, or a new one (alpha, 128 x 128, no contents, clamped, linear, no
    // mipmaps) when none is free. Needs a current GL context.
    ShadowTexture* Acquire();
    // Hands a texture back to the free stack. Null is ignored.
    void Release(ShadowTexture* texture);
    // Deletes every GL texture the pool made and forgets them all.
    void DeleteAll();
    // Forgets every texture without a GL call (for a context that is gone, and for tests).
    void Forget();

    size_t Created() const { return owned_.size(); }
    size_t FreeCount() const { return free_.size(); }

private:
    std::vector<std::unique_ptr<ShadowTexture>> owned_;
    std::vector<ShadowTexture*> free_;
};

ShadowTexturePool& GetShadowTexturePool();
void ResetShadowTexturePool();  // Forget(): no GL call
