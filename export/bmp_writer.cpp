/*
 * Encodes 8-bit indexed bitmaps in memory and then writes each one out as a whole. The two public
 * writers differ only in the colour table they fill: each has EncodeBmp8 build the complete file
 * and hands the result to WriteBmpFile. A size that cannot be encoded travels on as an empty
 * optional, so bad sizes and file errors are reported in one place, and no file is touched for a
 * bad size.
 */
#include "export/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "export/output_batch.h"
#include "export/output_target.h"
#include "support/byte_reader.h"

// Large enough for any texture of the game; keeps a garbage size from allocating gigabytes.
static constexpr int64_t kMaxBmpPixels = int64_t(1) << 26;

// Without `bytes` the encoder has refused the size. Both file failures print the same console
// line, so the reason reaches the caller through `error` alone, which may be null.
static bool WriteBmpFile(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes,
                         std::string* error) {
    auto fail = [&](const char* console, const std::string& why) {
        std::fputs(console, stdout);
        std::fflush(stdout);
        // Most reasons name the file already.
        if (error)
            *error =
                why.find(path) != std::string::npos ? why : "cannot write '" + path + "': " + why;
        return false;
    };
    if (!bytes)
        return fail("\nInvalid image size!", "the image size is not valid");
    std::string why;
    if (!CanCreateOutputFile(path, &why))
        return fail("\nFailure opening file!", why);
    if (!WriteOutputFile(path, std::span<const uint8_t>(*bytes), &why))
        return fail("\nFailure opening file!", why);
    return true;
}

std::optional<std::vector<uint8_t>> EncodeBmp8(int32_t width, int32_t height,
                                               std::span<const uint8_t> pixels,
                                               std::span<const uint8_t, 1024> palette,
                                               uint32_t importantColours) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Widened before multiplying, since 65536 x 65536 = 2^32 does not fit in 32 bits and the limit
    // below could not be checked.
    int64_t count = int64_t(width) * height;
    if (count > kMaxBmpPixels || pixels.size() < static_cast<uint64_t>(count)) {
        return std::nullopt;
    }
    // Rounds up to a multiple of 4: width 5 gives (5 + 3) & ~3 = 8, so three zeros end each row,
    // while width 8 stays 8. Even rows of one pixel at the pixel limit take 4 * 2^26 = 2^28 bytes,
    // so these 32-bit sizes cannot wrap.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3u) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);

    std::vector<uint8_t> out;
    out.reserve(kBmpHeaderSize + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, kBmpHeaderSize + imageBytes);
    PutU32(out, 0);
    PutU32(out, kBmpHeaderSize);
    PutU32(out, 40);
    PutI32(out, width);
    PutI32(out, height);
    PutU16(out, 1);  // planes
    PutU16(out, 8);  // bits per pixel
    PutU32(out, 0);  // no compression
    PutU32(out, imageBytes);
    PutU32(out, 2834);
    PutU32(out, 2834);
    PutU32(out, 256);
    PutU32(out, importantColours);
    PutBytes(out, palette);
    for (int32_t y = 0; y < height; ++y) {
        PutBytes(out, pixels.subspan(static_cast<size_t>(y) * width, width));
        out.insert(out.end(), rowBytes - width, 0);
    }
    return out;
}

bool WriteGreyBmp(const std::string& path, int32_t width, int32_t height,
                  std::span<const uint8_t> pixels, std::string* error) {
    std::array<uint8_t, 1024> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    }
    return WriteBmpFile(path, EncodeBmp8(width, height, pixels, palette, 256), error);
}

bool WritePaletteBmp(const std::string& path, int32_t width, int32_t height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int32_t colourCount, std::string* error) {
    // Never read past the palette buffer, whatever the count says.
    size_t colours = static_cast<size_t>(std::max(colourCount, 0));
    // A count of 300 with a 400-byte palette gives min(300, 100, 256) = 100 colours, so 400 bytes
    // are copied. A negative count is 0 by now and leaves the table all zero.
    colours = std::min({colours, palette.size() / 4, size_t(256)});
    std::array<uint8_t, 1024> table{};
    std::copy_n(palette.begin(), colours * 4, table.begin());
    return WriteBmpFile(
        path, EncodeBmp8(width, height, pixels, table, static_cast<uint32_t>(colours)), error);
}
