/*
 * Turns palette-indexed texels into RGBA bytes and, for 16-bit texels, normal-map bytes read from
 * a table built on first use. A separate pass then gives see-through texels a colour taken from
 * opaque ones nearby. It shrinks the image by four in each direction until it is too small, then
 * carries colours back down from the coarsest level. The decode has to run first, because the fill
 * goes by the alpha it wrote.
 */
#include "levelfiles/texel_decode.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The slope and azimuth codes of a bump texel are angles in fixed steps; these are the step
// sizes the game's texture tools used.
constexpr double kAzimuthStep = 0.024639942381090196;
constexpr double kPolarStep = 0.006159985595272549;

// Maps -1..1 to 0..255: -1 gives 0, 0 gives 127 (from 127.5) and 1 gives 255.
uint8_t NormalByte(double component) {
    // Truncation toward zero, as the game's own decoder converts.
    return static_cast<uint8_t>(static_cast<int>((component + 1.0) * 127.5));
}

// All 64 × 16 normals, worked out once: the decode then costs a table read per texel.
struct NormalTable {
    std::array<std::array<uint8_t, 4>, 64 * 16> bytes{};
    NormalTable() {
        for (uint32_t a = 0; a < 64; ++a) {
            for (uint32_t s = 0; s < 16; ++s) {
                // Code 16 is azimuth 0, since 4 * 16 - 64 = 0. Codes 0 to 63 run from about -1.58
                // to 4.63 radians, a little over one full turn.
                const double azimuth = (4.0 * a - 64.0) * kAzimuthStep;
                // A higher slope code means a flatter normal: code 0 tilts it by 255 steps halved,
                // about 0.785 radians, and code 15 by 15 steps halved, about 0.046.
                const double polar = (255.0 - 16.0 * s) * kPolarStep * 0.5;
                const double x = std::sin(polar) * std::cos(azimuth);
                const double y = std::sin(polar) * std::sin(azimuth);
                const double z = std::cos(polar);
                // The index has the layout of the low ten bits of a 16-bit texel, azimuth above
                // slope; both readers of the table compute it the same way.
                bytes[a * 16 + s] = {NormalByte(x), NormalByte(y), NormalByte(z), 255};
            }
        }
    }
};

const NormalTable& Normals() {
    static const NormalTable table;
    return table;
}

inline uint32_t LoadTexel(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreTexel(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kEmptyBlock = 0x00808080u;

// One level of the pyramid. Texels are 32-bit values with red in the low byte.
void FillLevel(uint32_t* image, int32_t w, int32_t h) {
    // Ends the recursion: a level without a whole 4 × 4 block has nothing coarser to borrow from.
    if (w < 4 || h < 4)
        return;
    const int32_t nw = w / 4;
    const int32_t nh = h / 4;
    // The grey start value has alpha 0, so a block without an opaque texel counts as see-through
    // on the next level and can still take a colour from there.
    std::vector<uint32_t> next(static_cast<size_t>(nw) * nh, kEmptyBlock);
    // Row order: the last opaque texel of each block wins.
    for (int32_t y = 0; y < nh * 4; ++y) {
        const uint32_t* row = image + static_cast<size_t>(y) * w;
        uint32_t* nrow = next.data() + static_cast<size_t>(y / 4) * nw;
        for (int32_t x = 0; x < nw * 4; ++x) {
            if (row[x] & kAlphaMask)
                nrow[x / 4] = row[x];
        }
    }
    // The coarser level must be filled before its colours are copied down. A 16 × 16 image gives a
    // 4 × 4 level, whose empty texels are filled from a 1 × 1 level.
    FillLevel(next.data(), nw, nh);
    for (int32_t y = 0; y < nh * 4; ++y) {
        uint32_t* row = image + static_cast<size_t>(y) * w;
        const uint32_t* nrow = next.data() + static_cast<size_t>(y / 4) * nw;
        for (int32_t x = 0; x < nw * 4; ++x) {
            // Opaque texels stay as they are. The block colour may carry alpha 255, so it is
            // masked off to keep the texel see-through.
            if ((row[x] & kAlphaMask) == 0)
                row[x] = nrow[x / 4] & ~kAlphaMask;
        }
    }
}

}  // namespace

std::array<uint8_t, 4> TexelNormal(uint32_t azimuthCode, uint32_t slopeCode) {
    return Normals().bytes[(azimuthCode & 63) * 16 + (slopeCode & 15)];
}

bool DecodeTexels(std::span<const uint8_t> texels, int32_t width, int32_t height,
                  int32_t bitsPerPixel, std::span<const uint8_t> palette, int32_t paletteSize,
                  bool transparent, std::span<uint8_t> rgba, std::span<uint8_t> normals) {
    // Negative sizes must go before the casts below, which would turn them into huge counts.
    if (width < 0 || height < 0 || paletteSize < 0)
        return false;
    if (bitsPerPixel != 8 && bitsPerPixel != 16)
        return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t texelBytes = static_cast<size_t>(bitsPerPixel / 8);
    if (texels.size() < count * texelBytes || rgba.size() < 4 * count)
        return false;
    if (palette.size() < 4 * static_cast<size_t>(paletteSize))
        return false;
    const bool wantNormals = bitsPerPixel == 16 && !normals.empty();
    if (wantNormals && normals.size() < 4 * count)
        return false;

    const uint32_t colours = static_cast<uint32_t>(paletteSize);
    const uint8_t* in = texels.data();
    uint8_t* out = rgba.data();
    // Fetched once before the loop, so the texels don't each pass through the static's
    // initialisation check.
    const NormalTable& table = Normals();
    for (size_t i = 0; i < count; ++i) {
        uint32_t index;
        if (bitsPerPixel == 8) {
            index = in[i];
        } else {
            // Bits 10-15 are the colour index, 4-9 the azimuth and 0-3 the slope: 0x0812 is colour
            // 2, azimuth 1, slope 2.
            const uint32_t v = static_cast<uint32_t>(in[2 * i]) | (in[2 * i + 1] << 8);
            index = v >> 10;
            if (wantNormals) {
                std::memcpy(normals.data() + 4 * i,
                            table.bytes[((v >> 4) & 63) * 16 + (v & 15)].data(), 4);
            }
        }
        // Checked per texel before the palette read. By then earlier texels are already written,
        // and with an empty palette the first texel fails.
        if (index >= colours)
            return false;
        const uint8_t* c = palette.data() + 4 * index;
        // The palette stores blue first, so bytes 0 and 2 change places.
        out[4 * i + 0] = c[2];
        out[4 * i + 1] = c[1];
        out[4 * i + 2] = c[0];
        out[4 * i + 3] = (transparent && index == 0) ? 0 : 255;
    }
    return true;
}

void FillTransparentTexels(std::span<uint8_t> rgba, int32_t width, int32_t height) {
    if (width < 4 || height < 4)
        return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (rgba.size() < 4 * count)
        return;
    // The fill works on whole 32-bit texels, so the bytes are copied into words with alpha on top
    // and written back afterwards.
    std::vector<uint32_t> image(count);
    for (size_t i = 0; i < count; ++i)
        image[i] = LoadTexel(rgba.data() + 4 * i);
    FillLevel(image.data(), width, height);
    for (size_t i = 0; i < count; ++i)
        StoreTexel(rgba.data() + 4 * i, image[i]);
}
