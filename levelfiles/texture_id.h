// Texture identifiers of materials and the lookup chain that finds a material's texture.
//
// A texture identifier is the CRC-32 of the material's names (lower-cased, backslashes made
// slashes) followed by the 32-bit pattern of the object's "Diffuse" value. The chain tries the
// exact Diffuse first, then a row of common values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bit pattern of 1.0f: the Diffuse of an object that has none.
constexpr uint32_t kDefaultDiffuse = 0x3F800000;

// The standard CRC-32 (zip, PNG) continued over `bytes`; start with crc = 0.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t size);

uint32_t TextureId(uint32_t diffuse, std::string_view first, std::string_view second);

// The first identifier, over the Diffuse values 1.0, 1.2, 0.9, 0.5, 0.2, 0.0, 0.1, that the
// level's texture index knows; the last one computed when it knows none.
uint32_t TryDiffuseValues(std::string_view first, std::string_view second);

struct MaterialTextureMatch {
    int32_t pidIndex = -1;  // entry of the level's texture index, -1 for none
    bool alpha = false;
};

// The texture of a material with these names, at the texture index's current TexDimLimit.
MaterialTextureMatch FindMaterialTexture(uint32_t diffuse, std::string_view textureName,
                                         std::string_view bumpName, std::string_view opacityName);
