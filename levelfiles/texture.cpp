/*
 * Ties a GL image to its Texture: the upload stores the name that the destructor deletes.
 */
#include "levelfiles/texture.h"

#include "gl/texture_upload.h"

Texture::~Texture() {
    DeleteTextureImage(glName);
}

void UploadTexture(Texture& texture, int32_t width, int32_t height, const uint8_t* rgba) {
    texture.glName = UploadTextureImage(texture.alpha != 0, width, height, rgba);
}
