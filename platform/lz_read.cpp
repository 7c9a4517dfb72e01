/*
 * Loads a whole file and, when it begins with the SZDD magic, expands it in memory through
 * libmspack. The library does its input and output through the Mem callbacks, which serve a vector
 * to read from and a vector to append to. ExpandSzdd guards the result in three stages: the
 * claimed length is checked before allocation, the output is capped while decoding, and the final
 * size is compared with the header afterwards.
 */
#include "platform/lz_read.h"

#include <mspack.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

static const uint8_t kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kSzddHeaderSize = 14;  // magic, mode 'A', missing character, u32 length

// One LZSS flag byte governs eight items; at best all are 2-byte matches of 18 bytes, so
// 17 compressed bytes never give more than 144. A header claiming more than that bound
// lies, and nothing is allocated for it.
static uint64_t MaxExpandedSize(uint64_t compressedPayload) {
    // The added group covers a partial last one, so the bound is never too low: 100 bytes give (5
    // + 1) * 144 = 864.
    return (compressedPayload / 17 + 1) * 144;
}

static bool SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// In-memory files for libmspack: the compressed input and the expanded output.
struct MemoryFile {
    mspack_file base;  // first, so libmspack's pointer converts back
    // Exactly one of `input` and `output` is set for each file, and the callbacks use the null one
    // to refuse the wrong direction.
    const std::vector<uint8_t>* input = nullptr;
    std::vector<uint8_t>* output = nullptr;
    // Used for the input only; output is always appended. It never exceeds the input's size, which
    // the subtraction in MemRead relies on.
    size_t position = 0;
    size_t outputLimit = 0;
    bool overflowed = false;
};

struct MemorySystem {
    mspack_system base;  // first, so libmspack's pointer converts back
    MemoryFile input;
    MemoryFile output;
};

// The names are fixed labels, not paths, and must match the strings ExpandSzdd passes to open and
// extract. Opening the output clears it but keeps the capacity reserved for it.
static mspack_file* MemOpen(mspack_system* self, const char* name, int mode) {
    MemorySystem* sys = reinterpret_cast<MemorySystem*>(self);
    if (mode == MSPACK_SYS_OPEN_READ && std::strcmp(name, "in") == 0) {
        sys->input.position = 0;
        return &sys->input.base;
    }
    if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(name, "out") == 0) {
        sys->output.output->clear();
        return &sys->output.base;
    }
    return nullptr;
}

static void MemClose(mspack_file*) {}

static int MemRead(mspack_file* file, void* buffer, int bytes) {
    MemoryFile* f = reinterpret_cast<MemoryFile*>(file);
    if (!f->input || bytes < 0)
        return -1;
    const size_t left = f->input->size() - f->position;
    // Near the end fewer bytes than asked for are returned, then 0, which tells the library the
    // input is finished; -1 is kept for errors.
    const size_t n = static_cast<size_t>(bytes) < left ? static_cast<size_t>(bytes) : left;
    if (n)
        std::memcpy(buffer, f->input->data() + f->position, n);
    f->position += n;
    return static_cast<int>(n);
}

static int MemWrite(mspack_file* file, void* buffer, int bytes) {
    MemoryFile* f = reinterpret_cast<MemoryFile*>(file);
    if (!f->output || bytes < 0)
        return -1;
    // The output never grows past the limit, so this subtraction cannot wrap. For a claimed 1000
    // bytes the limit is 5096: with 5000 stored, a block of 96 fits and one of 97 is refused. The
    // flag lets ExpandSzdd tell this refusal from other decoder errors.
    if (static_cast<size_t>(bytes) > f->outputLimit - f->output->size()) {
        f->overflowed = true;
        return -1;
    }
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    f->output->insert(f->output->end(), b, b + bytes);
    return bytes;
}

static int MemSeek(mspack_file* file, off_t offset, int mode) {
    MemoryFile* f = reinterpret_cast<MemoryFile*>(file);
    if (!f->input)
        return -1;
    const off_t size = static_cast<off_t>(f->input->size());
    off_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR)
        base = static_cast<off_t>(f->position);
    else if (mode == MSPACK_SYS_SEEK_END)
        base = size;
    else if (mode != MSPACK_SYS_SEEK_START)
        return -1;
    const off_t target = base + offset;
    // A target equal to the size is allowed, meaning the end of the input. A refused seek leaves
    // the position where it was.
    if (target < 0 || target > size)
        return -1;
    f->position = static_cast<size_t>(target);
    return 0;
}

static off_t MemTell(mspack_file* file) {
    MemoryFile* f = reinterpret_cast<MemoryFile*>(file);
    return f->input ? static_cast<off_t>(f->position) : static_cast<off_t>(f->output->size());
}

static void MemMessage(mspack_file*, const char*, ...) {}
static void* MemAlloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}
static void MemFree(void* p) {
    std::free(p);
}
// libmspack passes the source first, the reverse of memmove's order.
static void MemCopy(void* src, void* dest, size_t bytes) {
    std::memmove(dest, src, bytes);
}

std::optional<std::vector<uint8_t>> ExpandSzdd(const std::vector<uint8_t>& compressed,
                                               std::string* error) {
    // The length test comes first, since both the comparison and the reads of bytes 10 to 13 need
    // the full header.
    if (compressed.size() < kSzddHeaderSize ||
        std::memcmp(compressed.data(), kSzddMagic, sizeof kSzddMagic) != 0) {
        SetError(error, "not an SZDD stream (header too short or wrong magic)");
        return std::nullopt;
    }
    // The length is little-endian: 00 10 00 00 gives 4096. Each byte is widened before its shift
    // so that the top one cannot reach a sign bit.
    const uint64_t claimed = static_cast<uint64_t>(compressed[10]) |
                             (static_cast<uint64_t>(compressed[11]) << 8) |
                             (static_cast<uint64_t>(compressed[12]) << 16) |
                             (static_cast<uint64_t>(compressed[13]) << 24);
    // A claim of 4096 needs at least 476 payload bytes: 475 allow 28 * 144 = 4032, 476 allow 29 *
    // 144 = 4176.
    const uint64_t bound = MaxExpandedSize(compressed.size() - kSzddHeaderSize);
    if (claimed > bound) {
        SetError(error, "corrupt SZDD stream: header claims " + std::to_string(claimed) +
                            " bytes, more than " + std::to_string(compressed.size()) +
                            " compressed bytes can hold");
        return std::nullopt;
    }

    std::vector<uint8_t> expanded;
    expanded.reserve(static_cast<size_t>(claimed));
    MemorySystem sys{};
    sys.base.open = MemOpen;
    sys.base.close = MemClose;
    sys.base.read = MemRead;
    sys.base.write = MemWrite;
    sys.base.seek = MemSeek;
    sys.base.tell = MemTell;
    sys.base.message = MemMessage;
    sys.base.alloc = MemAlloc;
    sys.base.free = MemFree;
    sys.base.copy = MemCopy;
    sys.base.null_ptr = nullptr;
    sys.input.input = &compressed;
    sys.output.output = &expanded;
    // The decoder runs to the end of its input; a stream that keeps going well past the
    // length its header gives is not the file it says it is.
    sys.output.outputLimit = static_cast<size_t>(claimed) + 4096;

    msszdd_decompressor* szdd = mspack_create_szdd_decompressor(&sys.base);
    if (!szdd) {
        SetError(error, "cannot start the SZDD decompressor");
        return std::nullopt;
    }
    int result = MSPACK_ERR_OK;
    msszddd_header* header = szdd->open(szdd, "in");
    if (!header) {
        // The error code belongs to the decompressor, so it has to be fetched before the
        // decompressor is destroyed below.
        result = szdd->last_error(szdd);
    } else {
        result = szdd->extract(szdd, header, "out");
        szdd->close(szdd, header);
    }
    mspack_destroy_szdd_decompressor(szdd);

    // Tested before `result`, because a refused write also makes the extraction fail and would
    // otherwise be reported as a bare error number.
    if (sys.output.overflowed) {
        SetError(error, "corrupt SZDD stream: expands past the " + std::to_string(claimed) +
                            " bytes its header gives");
        return std::nullopt;
    }
    if (result != MSPACK_ERR_OK) {
        SetError(error, "corrupt SZDD stream (decompressor error " + std::to_string(result) + ")");
        return std::nullopt;
    }
    if (expanded.size() < claimed) {
        SetError(error, "corrupt SZDD stream: expands to " + std::to_string(expanded.size()) +
                            " of the " + std::to_string(claimed) + " bytes its header gives");
        return std::nullopt;
    }
    // Only ever shrinks, as shorter output was rejected above: 1003 bytes for a claimed 1000 lose
    // the last 3.
    expanded.resize(static_cast<size_t>(claimed));
    return expanded;
}

// Eight bytes are enough here, while ExpandSzdd wants 14, so a file cut off inside its header is
// reported as corrupt instead of being returned raw.
bool HasSzddMagic(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= sizeof kSzddMagic &&
           std::memcmp(bytes.data(), kSzddMagic, sizeof kSzddMagic) == 0;
}

std::optional<std::vector<uint8_t>> ReadExpandedFile(const std::string& path, std::string* error,
                                                     uint64_t maxSize) {
    // `maxSize` limits the bytes stored on disk; the expanded size is governed by the checks in
    // ExpandSzdd.
    std::optional<std::vector<uint8_t>> bytes = ReadRegularFile(path, maxSize, error);
    // Covers two outcomes: a failed read, whose reason ReadRegularFile has already been given
    // `error` to fill, and an uncompressed file, returned unchanged.
    if (!bytes || !HasSzddMagic(*bytes))
        return bytes;
    std::string why;
    std::optional<std::vector<uint8_t>> expanded = ExpandSzdd(*bytes, &why);
    if (!expanded)
        SetError(error, path + ": " + why);
    return expanded;
}
