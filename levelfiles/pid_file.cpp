#include "levelfiles/pid_file.h"

#include <fstream>
#include <iterator>

#include "levelfiles/texel_decode.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/byte_reader.h"

namespace {

constexpr int32_t kExtraPaletteColours = 256;

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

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

void PidFile::Clear() {
    entries.clear();
    entries.shrink_to_fit();
    palettes.clear();
    palettes.shrink_to_fit();
    paletteSizes.clear();
    idMap.clear();
    swp.reset();
    swpSize_ = 0;
}

bool PidFile::Load(const std::string& pidPath) {
    Clear();
    auto bytes = ReadWholeFile(ResolvePathCase(pidPath));
    if (!bytes) {
        DebugMessage("\nPID file '%s' cannot be opened", pidPath.c_str());
        return false;
    }
    return LoadFromBytes(*bytes, pidPath);
}

bool PidFile::LoadFromBytes(std::span<const uint8_t> bytes, const std::string& name) {
    Clear();
    const char* pidPath = name.c_str();
    ByteReader r(bytes);
    const uint32_t version = r.U32();
    r.U32();
    const uint32_t entryOffset = r.U32();
    const uint32_t entryCount = r.U32();
    r.U32();
    const uint32_t paletteCount = r.U32();
    if (r.Failed()) {
        DebugMessage("\nPID file '%s' is shorter than its header", pidPath);
        return false;
    }
    if (version != kPidVersion) {
        DebugMessage("\nPID file '%s' has version %u, not %u", pidPath, version, kPidVersion);
        return false;
    }

    // The game's own files always hold what their header announces; a file that does not is
    // damaged, and half an index would only show up later as wrong textures.
    if (!r.Seek(entryOffset) || !r.CanHold(entryCount, kPidEntrySize)) {
        DebugMessage("\nPID file '%s': %u entries at offset %u run past the end of the file",
                     pidPath, entryCount, entryOffset);
        Clear();
        return false;
    }
    entries.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        entries.push_back(ReadEntry(r));
        const PidEntry& e = entries.back();
        if (e.sizeTag == 0)
            idMap[e.textureId] = static_cast<int32_t>(i);
    }

    // Every palette takes at least 16 bytes, which bounds the count before reserving.
    if (!r.Seek(kPidPaletteStart) || !r.CanHold(paletteCount, 16)) {
        DebugMessage("\nPID file '%s': %u palettes run past the end of the file", pidPath,
                     paletteCount);
        Clear();
        return false;
    }
    palettes.reserve(paletteCount + 1);
    paletteSizes.reserve(paletteCount + 1);
    for (uint32_t p = 0; p < paletteCount; ++p) {
        r.U32();
        const uint32_t colours = r.U32();
        r.U32();
        if (r.Failed() || colours > INT32_MAX || !r.CanHold(colours, 4)) {
            DebugMessage("\nPID file '%s': palette %u runs past the end of the file", pidPath, p);
            Clear();
            return false;
        }
        auto table = r.Bytes(4 * static_cast<size_t>(colours));
        r.U32();
        if (r.Failed()) {
            DebugMessage("\nPID file '%s': palette %u runs past the end of the file", pidPath, p);
            Clear();
            return false;
        }
        palettes.emplace_back(table.begin(), table.end());
        paletteSizes.push_back(static_cast<int32_t>(colours));
    }
    palettes.push_back(ExtraPalette());
    paletteSizes.push_back(kExtraPaletteColours);
    return true;
}

bool PidFile::OpenSwp(const std::string& swpPath) {
    swp.reset();
    swpSize_ = 0;
    std::FILE* f = std::fopen(ResolvePathCase(swpPath).c_str(), "rb");
    if (!f)
        return false;
    return AdoptSwp(f);
}

bool PidFile::AdoptSwp(std::FILE* f) {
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
    for (size_t i = static_cast<size_t>(full); i < entries.size(); ++i) {
        const PidEntry& e = entries[i];
        if (e.textureId != textureId)
            break;
        if (static_cast<int32_t>(e.sizeTag & 0xFF) == w)
            return static_cast<int32_t>(i);
    }
    return full;
}

std::optional<TexturePixels> PidFile::LoadTexturePixels(int32_t index, bool withNormalMap) const {
    if (index < 0 || static_cast<size_t>(index) >= entries.size() || !swp)
        return std::nullopt;
    const PidEntry& e = entries[index];
    if (e.width <= 0 || e.height <= 0)
        return std::nullopt;
    if (e.bitsPerPixel != 8 && e.bitsPerPixel != 16)
        return std::nullopt;
    int32_t table = e.palette;
    if (table == -1)
        table = ExtraPaletteIndex();
    if (table < 0 || static_cast<size_t>(table) >= palettes.size())
        return std::nullopt;

    const uint64_t texelBytes = static_cast<uint64_t>(e.bitsPerPixel / 8);
    const uint64_t rowBytes = static_cast<uint64_t>(e.width) * texelBytes;
    const uint64_t texelCount = static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);
    // Rows of a texture never share bytes, so its texels cannot outnumber the file's bytes;
    // this bounds every allocation below by the size of the .swp file.
    if (texelCount * texelBytes > swpSize_)
        return std::nullopt;
    for (int64_t row : {int64_t{0}, int64_t{e.height} - 1}) {
        const int64_t start = int64_t{e.dataOffset} + row * int64_t{e.rowStride};
        if (start < 0 || static_cast<uint64_t>(start) + rowBytes > swpSize_)
            return std::nullopt;
    }

    std::vector<uint8_t> texels(texelCount * texelBytes);
    std::FILE* f = swp.get();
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
    if (withNormalMap && makeNormalMap && e.bitsPerPixel == 16)
        out.normals.resize(4 * texelCount);
    if (!DecodeTexels(texels, e.width, e.height, e.bitsPerPixel, palettes[table],
                      paletteSizes[table], e.transparent != 0, out.rgba, out.normals)) {
        return std::nullopt;
    }
    if (e.transparent != 0)
        FillTransparentTexels(out.rgba, e.width, e.height);
    return out;
}

PidFile& GetPidFile() {
    return g_pidFile;
}

void ResetPidFile() {
    g_pidFile.Clear();
    g_pidFile.TexDimLimit = 64;
    g_pidFile.makeNormalMap = true;
}
