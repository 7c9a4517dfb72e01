// Uncompressed 8-bit Windows bitmaps for the exported textures.
//
// The layout is fixed: a 1078-byte header (file header, 40-byte information header, 256
// palette entries of 4 bytes), then `height` rows of `width` bytes, each padded with zeros
// to a multiple of 4. Rows are stored in the order given, so the texture's first row is the
// bitmap's first stored row (its bottom line). 2834 pixels per metre, 256 colours used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr uint32_t kBmpHeaderSize = 1078;

// The whole bitmap in memory; none when the size is not positive or `pixels` holds fewer
// than width * height bytes. `palette` is 1024 bytes (256 entries as blue, green, red,
// fourth byte); `importantColours` goes to the information header as given.
std::optional<std::vector<uint8_t>> EncodeBmp8(int32_t width, int32_t height,
                                               std::span<const uint8_t> pixels,
                                               std::span<const uint8_t, 1024> palette,
                                               uint32_t importantColours);

// A grey-scale bitmap: palette entry i is i, i, i, 0. False after writing
// "\nFailure opening file!" to standard output when the file cannot be created; `error` (if
// given) then names the file and says why.
bool WriteGreyBmp(const std::string& path, int32_t width, int32_t height,
                  std::span<const uint8_t> pixels, std::string* error = nullptr);

// A bitmap with the texture's own palette: `colourCount` colours of 4 bytes each as stored
// (blue, green, red, fourth byte), the rest of the 256 entries zero. An 8-bit bitmap holds
// at most 256 colours: a larger palette is cut to its first 256 (and so is the important-
// colour count), and a pixel index at or beyond the palette's count refers to one of the
// zero entries, so the result is always a valid bitmap. False as for WriteGreyBmp.
bool WritePaletteBmp(const std::string& path, int32_t width, int32_t height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int32_t colourCount, std::string* error = nullptr);
