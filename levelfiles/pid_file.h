// The level's texture index (.pid) and its texel data (.swp).
//
// The .pid file is read whole by Load; the .swp file stays open while the level is loaded
// and is read lazily, one texture at a time, by LoadTexturePixels. Nothing here trusts the
// files: every count, offset and index is checked before it is used, so a truncated or
// damaged file gives a failed load (bad index) or a texture that cannot be decoded (bad
// entry), never a read outside the data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One texture entry of the index: fourteen 32-bit words, in file order.
struct PidEntry {
    uint32_t word0 = 0;  // not read
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowStride = 0;
    int32_t bitsPerPixel = 0;
    uint32_t word6 = 0;        // not read
    uint32_t transparent = 0;  // non-zero: palette index 0 is see-through
    uint32_t bumpMap = 0;      // non-zero: 16-bit texels that also carry a normal
    uint32_t textureFlags = 0;
    int32_t palette = 0;  // -1 selects the extra palette
    uint32_t word11 = 0;  // not read
    uint32_t textureId = 0;
    uint32_t sizeTag = 0;  // 0: full size; else low byte = width of this reduced copy
};

// Marks an occlusion texture in PidEntry::textureFlags.
constexpr uint32_t kOcclusionTextureFlag = 0x02000000;
constexpr uint32_t kPidVersion = 304;
// Offset of the first palette in the .pid file.
constexpr size_t kPidPaletteStart = 32;
constexpr size_t kPidEntrySize = 56;

// A decoded texture: 4 bytes per texel (red, green, blue, alpha), rows in stored order.
// `normals` is filled only when a normal map was asked for.
struct TexturePixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> normals;
};

class PidFile {
public:
    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f)
                std::fclose(f);
        }
    };

    std::vector<PidEntry> entries;
    // P tables from the file plus the extra one (index P); 4 bytes per colour as stored:
    // blue, green, red, unused.
    std::vector<std::vector<uint8_t>> palettes;
    std::vector<int32_t> paletteSizes;
    std::unique_ptr<std::FILE, FileCloser> swp;
    std::map<uint32_t, int32_t> idMap;  // textureId -> index of its full-size entry
    int32_t TexDimLimit = 64;
    bool makeNormalMap = true;

    // Frees the palettes, empties the index and closes the .swp file. TexDimLimit and
    // makeNormalMap keep their values.
    void Clear();

    // Reads the index. Fails when the file cannot be opened or is not a regular file, its
    // version word is not 304, or the entry table or a palette runs past the end of the file.
    // The reason is written to the debugger output and kept in LastError(); the caller reports
    // the failure to the user.
    bool Load(const std::string& pidPath);
    // The same from the bytes of a .pid file already in memory (`name` only labels messages).
    bool LoadFromBytes(std::span<const uint8_t> bytes, const std::string& name);

    // Opens the level's texel data for reading; false (and SwpError() says why) when it
    // cannot be opened or is not a regular file.
    bool OpenSwp(const std::string& swpPath);
    // Takes over an already open, seekable file as the texel data; false (and the file is
    // closed) when its size cannot be found.
    bool AdoptSwp(std::FILE* file);

    // The entry to use for a texture identifier at the current TexDimLimit, or -1.
    int32_t FindTexture(uint32_t textureId) const;

    // Why entry `index` cannot be decoded, as far as that shows without reading its texels
    // (the rest, a texel naming a colour its palette lacks, shows only in the decode); empty
    // when nothing is known against it.
    std::string TexelProblem(int32_t index) const;

    // Decodes one entry from the .swp file. None when the entry index is out of range, no
    // .swp file is open, the entry's rows lie outside the file, its bit depth is neither 8
    // nor 16, its palette does not exist, or a texel names a colour the palette does not
    // have. A normal map is built only for 16-bit texels and only when both `withNormalMap`
    // and makeNormalMap are on.
    std::optional<TexturePixels> LoadTexturePixels(int32_t index, bool withNormalMap) const;

    // The index of the extra palette (every colour blue 210, green 255, red 0).
    int32_t ExtraPaletteIndex() const { return static_cast<int32_t>(palettes.size()) - 1; }

    // Why the last Load failed, naming the file (empty after a success).
    const std::string& LastError() const { return error_; }
    // Why the last OpenSwp failed, naming the file.
    const std::string& SwpError() const { return swpError_; }
    uint64_t SwpSize() const { return swpSize_; }

private:
    bool Fail(std::string reason);

    uint64_t swpSize_ = 0;
    std::string error_;
    std::string swpError_;
};

// The level's one texture index.
PidFile& GetPidFile();
// Empties the level's texture index and restores TexDimLimit 64 and makeNormalMap on.
void ResetPidFile();
