/*
 * Computes the identifiers that link a material to its texture and searches the level's texture
 * index with them. An identifier is a table-driven CRC over two names and a Diffuse bit pattern.
 * The search first uses the exact Diffuse value with the bump name and then with the opacity name,
 * and repeats both with a row of common values if that fails.
 */
#include "levelfiles/texture_id.h"

#include <array>
#include <cstring>

#include "levelfiles/pid_file.h"

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shifts run one byte through the bit-reversed CRC polynomial, so the loops below
        // need one table read per byte.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    return table;
}

// Names compare the way the game's file system does: case-blind, either slash.
uint8_t NormaliseNameByte(char ch) {
    if (ch >= 'A' && ch <= 'Z')
        return static_cast<uint8_t>(ch - 'A' + 'a');
    if (ch == '\\')
        return '/';
    return static_cast<uint8_t>(ch);
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
    const auto& table = CrcTable();
    // Inverting on entry and exit lets a result be passed back in to continue: the CRC of "ab"
    // equals that of "b" started from the CRC of "a".
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t TextureId(uint32_t diffuse, std::string_view first, std::string_view second) {
    const auto& table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    // The names are joined without a separator, so "ab" with "c" gives the same identifier as "a"
    // with "bc".
    for (std::string_view part : {first, second}) {
        for (char ch : part)
            crc = table[(crc ^ NormaliseNameByte(ch)) & 0xFF] ^ (crc >> 8);
    }
    // Low byte first on any machine: 0x3F800000 is hashed as 00, 00, 80, 3F.
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = static_cast<uint8_t>(diffuse >> (8 * i));
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t TryDiffuseValues(std::string_view first, std::string_view second) {
    static const float kValues[] = {1.0f, 1.2f, 0.9f, 0.5f, 0.2f, 0.0f, 0.1f};
    const PidFile& pid = GetPidFile();
    uint32_t id = 0;
    for (float value : kValues) {
        id = TextureId(FloatBits(value), first, second);
        if (pid.idMap.count(id))
            return id;
    }
    return id;
}

MaterialTextureMatch FindMaterialTexture(uint32_t diffuse, std::string_view textureName,
                                         std::string_view bumpName, std::string_view opacityName) {
    const PidFile& pid = GetPidFile();
    // Checks the range before it reads the entry's flag, so a bad index counts as opaque.
    auto transparent = [&](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < pid.entries.size() &&
               pid.entries[static_cast<size_t>(index)].transparent != 0;
    };
    MaterialTextureMatch match;
    match.pidIndex = pid.FindTexture(TextureId(diffuse, textureName, bumpName));
    if (match.pidIndex >= 0) {
        match.alpha = transparent(match.pidIndex);
        return match;
    }
    match.pidIndex = pid.FindTexture(TextureId(diffuse, textureName, opacityName));
    if (match.pidIndex >= 0) {
        match.alpha = transparent(match.pidIndex);
        return match;
    }
    // Without a texture name the common values are not tried, and the result stays a miss.
    if (textureName.empty())
        return match;
    match.pidIndex = pid.FindTexture(TryDiffuseValues(textureName, bumpName));
    if (match.pidIndex >= 0) {
        // After a guessed Diffuse value, alpha follows from which name matched, not from the
        // entry's flag: false for the bump name, true for the opacity name.
        match.alpha = false;
        return match;
    }
    match.pidIndex = pid.FindTexture(TryDiffuseValues(textureName, opacityName));
    match.alpha = match.pidIndex >= 0;
    return match;
}
