/*
 * Reads one texture entry's texels from the open .swp file and turns them into BMP images.
 * ReadEntryTexels proves that the rows lie inside the file before it allocates, then splits each
 * stored texel into a palette index and, on request, a code pair. ExportTextureImages settles the
 * palette first, reads the texels once and derives each image from that one result. Reading moves
 * the position of the single FILE held by the PidFile, so calls on the same PidFile must not
 * overlap.
 */
#include "export/texture_images.h"

#include <cstdio>
#include <span>

#include "export/bmp_writer.h"
#include "export/bump_height_map.h"
#include "levelfiles/pid_file.h"
#include "platform/log.h"

// Leaves the position at the end of the file, so a read that follows must seek first.
static std::optional<uint64_t> FileSize(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return std::nullopt;
    long size = std::ftell(f);
    if (size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(size);
}

std::optional<EntryTexels> ReadEntryTexels(const PidFile& pid, int32_t index, bool withCodes) {
    if (index < 0 || static_cast<size_t>(index) >= pid.entries.size() || !pid.swp) {
        return std::nullopt;
    }
    const PidEntry& e = pid.entries[index];
    if (e.width <= 0 || e.height <= 0)
        return std::nullopt;
    if (e.bitsPerPixel != 8 && e.bitsPerPixel != 16)
        return std::nullopt;
    std::FILE* f = pid.swp.get();
    std::optional<uint64_t> fileSize = FileSize(f);
    if (!fileSize)
        return std::nullopt;

    const uint64_t texelBytes = static_cast<uint64_t>(e.bitsPerPixel / 8);
    const uint64_t rowBytes = static_cast<uint64_t>(e.width) * texelBytes;
    // Widened before multiplying, since the product of two 32-bit sizes can exceed 32 bits.
    const uint64_t count = static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);
    // Rows never share bytes, so the texels cannot outnumber the file's bytes: this bounds
    // every allocation below by the size of the .swp file.
    if (count * texelBytes > *fileSize)
        return std::nullopt;
    // Row starts change evenly with the row number, so checking the first and last row covers
    // those between, also for a negative stride: 4 rows at offset 192 with stride -64 start at
    // 192, 128, 64 and 0.
    for (int64_t row : {int64_t{0}, int64_t{e.height} - 1}) {
        int64_t start = int64_t{e.dataOffset} + row * int64_t{e.rowStride};
        if (start < 0 || static_cast<uint64_t>(start) + rowBytes > *fileSize)
            return std::nullopt;
    }

    EntryTexels out;
    out.width = e.width;
    out.height = e.height;
    out.bitsPerPixel = e.bitsPerPixel;
    out.indices.resize(count);
    const bool codes = withCodes && e.bitsPerPixel == 16;
    if (codes)
        out.codePairs.resize(2 * count);
    // Rows that follow one another with little or no gap are read in one go (one seek for
    // the entry); rows far apart are read one by one. Either way the same bytes are read.
    const uint64_t span =
        e.rowStride >= 0 ? uint64_t(e.height - 1) * uint64_t(e.rowStride) + rowBytes : 0;
    // For 64 rows of 64 one-byte texels the limit is 2 * 4096 + 4096 = 12288 bytes. Stride 128
    // spans 63 * 128 + 64 = 8128 and is read as one block; stride 256 spans 16192 and is read by
    // rows.
    const bool whole = e.rowStride >= 0 && uint64_t(e.rowStride) >= rowBytes &&
                       span <= 2 * count * texelBytes + 4096;
    std::vector<uint8_t> block;
    if (whole) {
        block.resize(span);
        if (std::fseek(f, static_cast<long>(e.dataOffset), SEEK_SET) != 0 ||
            std::fread(block.data(), 1, span, f) != span)
            return std::nullopt;
    }
    std::vector<uint8_t> rowBuffer(whole ? 0 : rowBytes);
    for (int32_t y = 0; y < e.height; ++y) {
        const uint8_t* row = nullptr;
        if (whole) {
            row = block.data() + uint64_t(y) * uint64_t(e.rowStride);
        } else {
            int64_t start = int64_t{e.dataOffset} + int64_t{y} * int64_t{e.rowStride};
            if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0)
                return std::nullopt;
            if (std::fread(rowBuffer.data(), 1, rowBytes, f) != rowBytes)
                return std::nullopt;
            row = rowBuffer.data();
        }
        // The output is packed by width, whatever gaps the stride leaves in the file.
        size_t base = static_cast<size_t>(y) * static_cast<size_t>(e.width);
        for (int32_t x = 0; x < e.width; ++x) {
            size_t i = base + x;
            if (e.bitsPerPixel == 8) {
                out.indices[i] = row[x];
                continue;
            }
            // Stored low byte first: the top six bits are the palette index, the low four and the
            // middle six the code pair, scaled up to at most 240 and 252. Bytes D3 A5 give 0xA5D3:
            // index 41, codes 3 * 16 = 48 and 29 * 4 = 116.
            uint16_t v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
            out.indices[i] = static_cast<uint8_t>(v >> 10);
            if (codes) {
                out.codePairs[2 * i] = static_cast<uint8_t>((v & 0x0F) * 16);
                out.codePairs[2 * i + 1] = static_cast<uint8_t>(((v >> 4) & 0x3F) * 4);
            }
        }
    }
    return out;
}

bool ExportTextureImages(int32_t k, const std::string& colourPath, const std::string& opacityPath,
                         const std::optional<std::string>& bumpPath, std::string* problem) {
    auto fail = [problem](const std::string& text) {
        if (problem)
            *problem = text;
        return false;
    };
    const PidFile& pid = GetPidFile();
    if (k < 0 || static_cast<size_t>(k) >= pid.entries.size()) {
        LogMessage("Write3ds: texture %d not found", k);
        return fail("Write3ds: texture " + std::to_string(k) + " not found");
    }
    const PidEntry& e = pid.entries[k];
    // A palette of -1 stands for the file's extra palette, and the result is range-checked like
    // any other number. Both lists are tested because both are indexed with it below.
    int32_t table = e.palette == -1 ? pid.ExtraPaletteIndex() : e.palette;
    if (table < 0 || static_cast<size_t>(table) >= pid.palettes.size() ||
        static_cast<size_t>(table) >= pid.paletteSizes.size()) {
        LogMessage("\nWrite3ds: texture %d uses palette %d, which does not exist", k, e.palette);
        return fail("Write3ds: texture " + std::to_string(k) + " uses palette " +
                    std::to_string(e.palette) + ", which does not exist");
    }
    // Code pairs are requested only when a bump image is wanted, as nothing else here uses them.
    std::optional<EntryTexels> texels = ReadEntryTexels(pid, k, bumpPath.has_value());
    if (!texels) {
        LogMessage("\nWrite3ds: texture %d could not be read from the .swp file", k);
        return fail("Write3ds: texture " + std::to_string(k) +
                    " could not be read from the .swp file");
    }

    // Every image is tried; the problem names the first that could not be written.
    std::string why;
    bool ok = true;
    // Each writer may overwrite `why`, so it is copied only while `ok` is still true; that is why
    // `ok` is updated last.
    auto note = [&](bool written) {
        if (!written && ok && problem)
            *problem = "Write3ds: texture " + std::to_string(k) + ": " + why;
        ok = ok && written;
    };
    note(WritePaletteBmp(colourPath, texels->width, texels->height, texels->indices,
                         pid.palettes[table], pid.paletteSizes[table], &why));
    // Palette index 0 is the see-through one: indices 0, 5, 0 become mask bytes 0, 255, 0.
    if (e.transparent != 0) {
        std::vector<uint8_t> mask(texels->indices.size());
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = texels->indices[i] != 0 ? 255 : 0;
        note(WriteGreyBmp(opacityPath, texels->width, texels->height, mask, &why));
    }
    // The depth is tested too, because 8-bit texels leave codePairs empty.
    if (bumpPath && texels->bitsPerPixel == 16) {
        std::vector<uint8_t> heights =
            BumpHeightMap(texels->width, texels->height, texels->codePairs);
        note(WriteGreyBmp(*bumpPath, texels->width, texels->height, heights, &why));
    }
    return ok;
}
