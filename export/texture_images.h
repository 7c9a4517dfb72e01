// The BMP images of one texture entry: colour (the entry's palette), opacity mask and bump
// heights, made from the entry's stored texels in the level's .swp file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PidFile;

// An entry's texels as the export needs them: one palette index per texel and, for 16-bit
// texels when asked, the code pair (slope byte, azimuth byte) of each texel.
struct EntryTexels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> codePairs;
};

// Reads entry `index` from `pid`'s .swp file row by row. None when the entry does not
// exist, no .swp file is open, its bit depth is neither 8 nor 16, its size is not positive or
// its rows lie (partly) outside the file.
std::optional<EntryTexels> ReadEntryTexels(const PidFile& pid, int32_t index, bool withCodes);

// Writes the colour image, the opacity image (only for a `transparent` entry) and the bump
// image (only when `bumpPath` is given and the texels are 16-bit) of entry `k` of the level's
// texture index. True when every file was written. An entry whose texels cannot be read or
// whose palette does not exist writes nothing and leaves a line in the log; `problem` (if
// given) then receives that line, or names the image that could not be written.
bool ExportTextureImages(int32_t k, const std::string& colourPath, const std::string& opacityPath,
                         const std::optional<std::string>& bumpPath,
                         std::string* problem = nullptr);
