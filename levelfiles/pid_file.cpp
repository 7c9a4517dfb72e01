/*
 * Reads a texture index into entries, palettes and an identifier map, then decodes single textures
 * from a texel file that stays open. A caller loads the index, opens the texel file, gets an entry
 * number from FindTexture and hands it to LoadTexturePixels, which runs TexelProblem before it
 * allocates or reads. Loading the index also closes the texel file, so the index has to be loaded
 * first. One shared PidFile holds all of this state.
 */
#include "levelfiles/pid_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "levelfiles/texel_decode.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/byte_reader.h"

namespace {

constexpr int32_t kExtraPaletteColours = 256;

// Reads fourteen words of 4 bytes, the 56 of kPidEntrySize, so the order of the lines is the file
// layout. The caller has already checked that the whole table fits.
PidEntry ReadEntry(ByteReader& r) {
    PidEntry e;
    e.word0 = r.U32();
    e.dataOffset = r.U32();
    e.width = r.I32();
    e.height = r.I32();
    e.rowStride = r.I32();
    e.bitsPerPixel = r.I32();
    e.word6 = r.U32();
    e.transparent = r.U32();
    e.bumpMap = r.U32();
    e.textureFlags = r.U32();
    e.palette = r.I32();
    e.word11 = r.U32();
    e.textureId = r.U32();
    e.sizeTag = r.U32();
    return e;
}

// Built in the stored byte order of the file's own palettes, so the decoder can treat it like any
// other.
std::vector<uint8_t> ExtraPalette() {
    std::vector<uint8_t> table;
    table.reserve(4 * kExtraPaletteColours);
    for (int32_t i = 0; i < kExtraPaletteColours; ++i) {
        table.insert(table.end(), {210, 255, 0, 0});
    }
    return table;
}

PidFile g_pidFile;

}  // namespace

// Clearing a vector keeps its memory, hence the shrink requests for the large tables.
void PidFile::Clear() {
    entries.clear();
    entries.shrink_to_fit();
    palettes.clear();
    palettes.shrink_to_fit();
    paletteSizes.clear();
    idMap.clear();
    swp.reset();
    swpSize_ = 0;
    error_.clear();
    swpError_.clear();
}

// Clear also wipes error_, so the reason is stored after it. A failed load therefore leaves an
// empty index plus the message.
bool PidFile::Fail(std::string reason) {
    DebugMessage("\nPID file %s", reason.c_str());
    Clear();
    error_ = std::move(reason);
    return false;
}

bool PidFile::Load(const std::string& pidPath) {
    Clear();
    std::string why;
    // Every offset and count of the index is a 32-bit word.
    auto bytes = ReadRegularFile(ResolvePathCase(pidPath), kMax32BitFileSize, &why);
    if (!bytes)
        return Fail(why);
    return LoadFromBytes(*bytes, pidPath);
}

bool PidFile::LoadFromBytes(std::span<const uint8_t> bytes, const std::string& name) {
    Clear();
    ByteReader r(bytes);
    // The header is six words read in sequence; the second and fifth are read only to step over
    // them.
    const uint32_t version = r.U32();
    r.U32();
    const uint32_t entryOffset = r.U32();
    const uint32_t entryCount = r.U32();
    r.U32();
    const uint32_t paletteCount = r.U32();
    if (r.Failed())
        return Fail(name + ": file is shorter than the 24-byte header");
    if (version != kPidVersion)
        return Fail(name + ": version " + std::to_string(version) + ", not " +
                    std::to_string(kPidVersion));

    // The game's own files always hold what their header announces; a file that does not is
    // damaged, and half an index would only show up later as wrong textures.
    if (!r.Seek(entryOffset) || !r.CanHold(entryCount, kPidEntrySize))
        return Fail(name + ": " + std::to_string(entryCount) + " entries at offset " +
                    std::to_string(entryOffset) + " run past the end of the file (" +
                    std::to_string(bytes.size()) + " bytes)");
    entries.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        entries.push_back(ReadEntry(r));
        const PidEntry& e = entries.back();
        // Only full-size entries enter the map; reduced copies are found by scanning on from
        // there. If an identifier has several full-size entries, the last one wins.
        if (e.sizeTag == 0)
            idMap[e.textureId] = static_cast<int32_t>(i);
    }

    // Every palette takes at least 16 bytes, which bounds the count before reserving.
    if (!r.Seek(kPidPaletteStart) || !r.CanHold(paletteCount, 16))
        return Fail(name + ": " + std::to_string(paletteCount) +
                    " palettes run past the end of the file");
    palettes.reserve(paletteCount + 1);
    paletteSizes.reserve(paletteCount + 1);
    for (uint32_t p = 0; p < paletteCount; ++p) {
        // A palette is three words, the colours at 4 bytes each, then one more word: 16 + 4 * 256
        // = 1040 bytes for 256 colours.
        r.U32();
        const uint32_t colours = r.U32();
        r.U32();
        // The count has to fit the signed paletteSizes and the remaining bytes before it is used
        // as a length.
        if (r.Failed() || colours > INT32_MAX || !r.CanHold(colours, 4))
            return Fail(name + ": palette " + std::to_string(p) + " runs past the end of the file");
        auto table = r.Bytes(4 * static_cast<size_t>(colours));
        r.U32();
        if (r.Failed())
            return Fail(name + ": palette " + std::to_string(p) + " runs past the end of the file");
        palettes.emplace_back(table.begin(), table.end());
        paletteSizes.push_back(static_cast<int32_t>(colours));
    }
    // The extra palette must stay last, because ExtraPaletteIndex takes the final slot.
    palettes.push_back(ExtraPalette());
    paletteSizes.push_back(kExtraPaletteColours);
    return true;
}

bool PidFile::OpenSwp(const std::string& swpPath) {
    swp.reset();
    swpSize_ = 0;
    swpError_.clear();
    // The texel data is read row by row, never whole, so its size needs no limit; but only a
    // regular file can be read that way (a pipe would block, a device never ends).
    std::optional<OpenedFile> file =
        OpenRegularFile(ResolvePathCase(swpPath), kNoSizeLimit, &swpError_);
    if (!file)
        return false;
    std::FILE* f = ::fdopen(file->fd, "rb");
    if (!f) {
        // The message is built before close, which may change errno. A failed fdopen leaves the
        // descriptor open, so it is closed here; after a success the stream owns it.
        swpError_ = swpPath + ": " + std::strerror(errno);
        ::close(file->fd);
        return false;
    }
    return AdoptSwp(f);
}

bool PidFile::AdoptSwp(std::FILE* f) {
    // Ownership is taken first, so each failure below closes the file through reset.
    swp.reset(f);
    swpSize_ = 0;
    if (!f)
        return false;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        swp.reset();
        return false;
    }
    const long size = std::ftell(f);
    if (size < 0) {
        swp.reset();
        return false;
    }
    swpSize_ = static_cast<uint64_t>(size);
    std::rewind(f);
    return true;
}

// Picks the full-size entry if it fits TexDimLimit, otherwise the reduced copy whose width results
// from halving. With a limit of 64, a 256 x 128 texture halves twice to 64 x 32, so the copy
// tagged 64 is wanted. Without such a copy the full-size entry is returned.
int32_t PidFile::FindTexture(uint32_t textureId) const {
    auto it = idMap.find(textureId);
    if (it == idMap.end())
        return -1;
    const int32_t full = it->second;
    const PidEntry& f = entries[full];
    if (f.width <= TexDimLimit && f.height <= TexDimLimit)
        return full;

    int32_t w = f.width;
    int32_t h = f.height;
    // A non-positive limit could never be reached by halving; the full-size entry is the
    // only answer then (halving stops at 0 either way).
    while ((w > TexDimLimit || h > TexDimLimit) && (w != 0 || h != 0)) {
        w /= 2;
        h /= 2;
    }
    // Copies are expected directly behind their full-size entry, so the scan stops at the first
    // different identifier.
    for (size_t i = static_cast<size_t>(full); i < entries.size(); ++i) {
        const PidEntry& e = entries[i];
        if (e.textureId != textureId)
            break;
        if (static_cast<int32_t>(e.sizeTag & 0xFF) == w)
            return static_cast<int32_t>(i);
    }
    return full;
}

std::string PidFile::TexelProblem(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return "no such entry";
    if (!swp)
        return "no texel file is open";
    const PidEntry& e = entries[index];
    if (e.width <= 0 || e.height <= 0)
        return "its size is " + std::to_string(e.width) + " x " + std::to_string(e.height);
    if (e.bitsPerPixel != 8 && e.bitsPerPixel != 16)
        return "it has " + std::to_string(e.bitsPerPixel) + " bits per texel";
    // With no index loaded the extra index is itself -1, which the range check below rejects.
    const int32_t table = e.palette == -1 ? ExtraPaletteIndex() : e.palette;
    if (table < 0 || static_cast<size_t>(table) >= palettes.size())
        return "its palette " + std::to_string(e.palette) + " does not exist";

    const uint64_t texelBytes = static_cast<uint64_t>(e.bitsPerPixel / 8);
    const uint64_t rowBytes = static_cast<uint64_t>(e.width) * texelBytes;
    const uint64_t texelCount = static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);
    // Rows of a texture never share bytes, so its texels cannot outnumber the file's bytes;
    // this bounds every allocation of the decode by the size of the .swp file.
    const std::string past =
        "its texels lie past the end of the texel file (" + std::to_string(swpSize_) + " bytes)";
    // A 64 x 64 texture at 16 bits needs 8192 bytes. The largest possible product, just under
    // 2^63, still fits 64 bits.
    if (texelCount * texelBytes > swpSize_)
        return past;
    // Row starts change by a constant stride, so the first and last rows bound all the others. The
    // stride may be negative: offset 1000, stride -64 and 10 rows put the last row at 424.
    for (int64_t row : {int64_t{0}, int64_t{e.height} - 1}) {
        const int64_t start = int64_t{e.dataOffset} + row * int64_t{e.rowStride};
        if (start < 0 || static_cast<uint64_t>(start) + rowBytes > swpSize_)
            return past;
    }
    return {};
}

// Although const, this moves the read position of the shared texel file, so calls must not
// overlap.
std::optional<TexturePixels> PidFile::LoadTexturePixels(int32_t index, bool withNormalMap) const {
    if (!TexelProblem(index).empty())
        return std::nullopt;
    const PidEntry& e = entries[index];
    const int32_t table = e.palette == -1 ? ExtraPaletteIndex() : e.palette;
    const uint64_t texelBytes = static_cast<uint64_t>(e.bitsPerPixel / 8);
    const uint64_t rowBytes = static_cast<uint64_t>(e.width) * texelBytes;
    const uint64_t texelCount = static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);

    std::vector<uint8_t> texels(texelCount * texelBytes);
    std::FILE* f = swp.get();
    // Each row is sought separately because the stride may differ from the row length; in memory
    // the rows are packed without gaps.
    for (int32_t row = 0; row < e.height; ++row) {
        const int64_t start = int64_t{e.dataOffset} + int64_t{row} * int64_t{e.rowStride};
        if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0)
            return std::nullopt;
        if (std::fread(texels.data() + row * rowBytes, 1, rowBytes, f) != rowBytes) {
            return std::nullopt;
        }
    }

    TexturePixels out;
    out.width = e.width;
    out.height = e.height;
    out.rgba.resize(4 * texelCount);
    // Normals stay empty unless all three conditions hold. The entry's bumpMap word is not
    // consulted here, so that choice is the caller's.
    if (withNormalMap && makeNormalMap && e.bitsPerPixel == 16)
        out.normals.resize(4 * texelCount);
    if (!DecodeTexels(texels, e.width, e.height, e.bitsPerPixel, palettes[table],
                      paletteSizes[table], e.transparent != 0, out.rgba, out.normals)) {
        return std::nullopt;
    }
    // Works on the decoded colours, so it has to follow DecodeTexels.
    if (e.transparent != 0)
        FillTransparentTexels(out.rgba, e.width, e.height);
    return out;
}

PidFile& GetPidFile() {
    return g_pidFile;
}

// Clear leaves the two settings alone, so they are put back to their initial values here.
void ResetPidFile() {
    g_pidFile.Clear();
    g_pidFile.TexDimLimit = 64;
    g_pidFile.makeNormalMap = true;
}
