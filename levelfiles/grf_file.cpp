/*
 * Reads a block file into memory, answers lookups by handle, name and text, applies edits and
 * writes the whole file back. Loading checks the directory first, then copies payloads into one
 * shared buffer and symbol texts into another. Save and Serialize both run ImageSize before
 * WriteImage, since the first sets the buffer size that the second fills without checks. Lookups
 * by symbol handle or text go through two lazily built position tables. A change to a symbol's
 * handle, text or place must therefore be followed by InvalidateSymbolIndex or NoteSymbolInserted,
 * or lookups would return wrong positions.
 */
#include "levelfiles/grf_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "platform/files.h"
#include "platform/lz_read.h"
#include "support/byte_reader.h"

// Three 32-bit words precede each symbol's text: handle, text length and reference count.
static constexpr size_t kSymbolRecordHeaderSize = 12;

// A symbol's text ends at its first zero byte, or after its L bytes when it has none.
static size_t TextLength(std::span<const uint8_t> bytes) {
    const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes.data())
                : bytes.size();
}

// Texts are C strings: whatever follows an embedded zero is not part of them.
static std::string_view UpToZero(std::string_view s) {
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

static std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// Resolved through the owner's table on each call, so the answer follows later renames. Null means
// either that the block has no owner or that no symbol has its handle.
const char* GrfBlock::BlockName() const {
    return owner ? owner->SymbolText(nameHandle) : nullptr;
}

// An empty payload gets no store at all, which keeps the rule that Store() is null exactly when
// there is nothing to hold.
void GrfBlock::SetPayload(std::vector<uint8_t> bytes) {
    if (bytes.empty()) {
        SetPayloadView(nullptr, {});
        return;
    }
    auto store = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // The view is taken before the store is moved away. Moving the shared pointer leaves the
    // vector where it is, so the view stays valid.
    const std::span<const uint8_t> view(*store);
    SetPayloadView(std::move(store), view);
}

void GrfBlock::SetPayloadView(GrfStore store, std::span<const uint8_t> bytes) {
    store_ = std::move(store);
    bytes_ = bytes;
    length = static_cast<uint32_t>(bytes.size());
}

// Each text gets its own heap array. When addedTexts_ grows it moves only the owning pointers, so
// addresses handed out earlier stay good. The copy is finished before anything else changes, so
// `text` may itself point at a text this file holds.
const char* GrfFile::KeepText(std::string_view text) {
    const size_t n = TextLength(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    auto kept = std::make_unique<char[]>(n + 1);
    if (n)
        std::memcpy(kept.get(), text.data(), n);
    kept[n] = '\0';
    addedTexts_.push_back(std::move(kept));
    return addedTexts_.back().get();
}

// Frees what every GrfSymbol::text points at, so callers empty symbols_ as well. Pointers to these
// texts kept outside the file dangle from here on.
void GrfFile::ForgetTexts() {
    loadedTexts_.reset();
    addedTexts_.clear();
}

void GrfFile::Clear() {
    handleCounter_ = 0;
    path_.clear();
    blocks_.clear();
    symbols_.clear();
    ForgetTexts();
    InvalidateSymbolIndex();
    error_.clear();
}

// Returns false so that a loader can leave with `return Fail(...)`. Unlike Clear(), it keeps
// path_, so the path of a failed Load can still be asked for.
bool GrfFile::Fail(std::string reason) {
    // What was read so far must not be used; dropping it makes that impossible.
    blocks_.clear();
    symbols_.clear();
    ForgetTexts();
    InvalidateSymbolIndex();
    handleCounter_ = 0;
    error_ = std::move(reason);
    return false;
}

// The old texts are released further on, by LoadFromBytes or by Fail; both paths reach
// ForgetTexts().
bool GrfFile::Load(const std::string& path) {
    blocks_.clear();
    symbols_.clear();
    InvalidateSymbolIndex();
    handleCounter_ = 0;
    error_.clear();
    path_ = path;

    std::string readError;
    std::optional<std::vector<uint8_t>> bytes = ReadExpandedFile(path, &readError);
    if (!bytes)
        return Fail(readError.empty() ? "cannot read the file" : readError);
    return LoadFromBytes(*bytes);
}

bool GrfFile::LoadFromBytes(std::span<const uint8_t> bytes) {
    blocks_.clear();
    symbols_.clear();
    ForgetTexts();
    InvalidateSymbolIndex();
    handleCounter_ = 0;
    error_.clear();

    ByteReader r(bytes);
    if (bytes.size() < kGrfHeaderSize)
        return Fail("file is shorter than the 48-byte header");
    const uint32_t magic = r.U32();
    if (magic != kGrfMagic)
        return Fail("not a block file (magic " + Hex(magic) + ")");
    r.U32();  // file length: ignored, the data itself is the measure
    const uint32_t blockCount = r.U32();
    const uint32_t symbolCount = r.U32();
    r.U32();  // symbol table length: ignored
    const uint32_t symbolTableOffset = r.U32();
    r.Seek(kGrfHeaderSize);

    // Directory: each entry's handle is checked as it is read, so a mismatch is reported
    // even when a later entry would run past the end. Nothing is reserved beyond what the
    // remaining bytes can hold.
    struct Entry {
        // The directory is held apart from blocks_ until all of it has been checked, so no payload
        // is copied for a file whose directory turns out bad.
        uint32_t nameHandle, dataOffset, dataLength;
        int32_t type;
        uint32_t handle;
    };
    std::vector<Entry> entries;
    entries.reserve(std::min<size_t>(blockCount, r.Remaining() / kGrfEntrySize));
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (!r.CanHold(1, kGrfEntrySize))
            return Fail("block count " + std::to_string(blockCount) +
                        " does not fit in the file (the directory ends after " + std::to_string(i) +
                        " entries)");
        Entry& e = entries.emplace_back();
        e.nameHandle = r.U32();
        r.U32();
        e.dataOffset = r.U32();
        e.dataLength = r.U32();
        r.U32();
        r.U32();
        e.type = r.I32();
        e.handle = r.U32();
        // BlockByHandle indexes blocks_ by the low 28 bits alone, so they must equal the entry's
        // number. Handle 0x30000005 is accepted only as entry 5; the top four bits may hold
        // anything.
        if ((e.handle & kGrfPositionMask) != i) {
            std::printf("ERROR: block handle %x does not match in block number %x\n", e.handle, i);
            std::fflush(stdout);
            return Fail("block handle " + Hex(e.handle) + " does not match block number " + Hex(i));
        }
    }
    if (r.Failed())
        return Fail("directory runs past the end of the file");

    // Every payload must lie inside the data, and together they may not claim more bytes
    // than the file has (overlapping ranges would otherwise multiply the memory taken).
    uint64_t totalPayload = 0;
    for (uint32_t i = 0; i < blockCount; ++i) {
        const Entry& e = entries[i];
        // The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap
        // to 0x10 and pass the check.
        if (uint64_t(e.dataOffset) + e.dataLength > bytes.size())
            return Fail("block " + std::to_string(i) + " lies past the end of the file");
        totalPayload += e.dataLength;
    }
    if (totalPayload > bytes.size())
        return Fail("block payloads claim more bytes than the file holds");

    // The payloads go back to back into one buffer that the blocks share: one allocation
    // for the whole file, and nothing kept of the directory and symbol table bytes.
    // Reserved, not sized: each payload is copied in once, without zeroing the room first.
    // The room never grows, so the views taken into it stay valid.
    auto payloads = std::make_shared<std::vector<uint8_t>>();
    // This exact reserve is what keeps the views below valid: the inserts add up to totalPayload,
    // so the vector never reallocates under a view already given to a block.
    payloads->reserve(static_cast<size_t>(totalPayload));
    blocks_.reserve(blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
        const Entry& e = entries[i];
        GrfBlock b;
        b.type = e.type;
        b.length = e.dataLength;
        b.handle = e.handle;
        b.nameHandle = e.nameHandle;
        b.owner = this;
        b.fileOffset = e.dataOffset;
        r.Seek(e.dataOffset);
        std::span<const uint8_t> payload = r.Bytes(e.dataLength);
        if (r.Failed())
            return Fail("block " + std::to_string(i) + " cannot be read");
        // A block without bytes keeps a null store and an empty view. Its length was set to
        // dataLength, which is 0 here, so length and payload still agree.
        if (!payload.empty()) {
            const size_t at = payloads->size();
            payloads->insert(payloads->end(), payload.begin(), payload.end());
            b.SetPayloadView(payloads,
                             std::span<const uint8_t>(payloads->data() + at, payload.size()));
        }
        blocks_.push_back(std::move(b));
    }

    if (!r.Seek(symbolTableOffset))
        return Fail("symbol table offset lies past the end of the file");
    // Each record takes at least its 12-byte header, so the count is bounded by the bytes left
    // before anything is reserved for it. Texts may still run past the end, which the loop checks
    // record by record.
    if (!r.CanHold(symbolCount, kSymbolRecordHeaderSize))
        return Fail("symbol count " + std::to_string(symbolCount) + " does not fit in the file");
    symbols_.reserve(symbolCount);
    // The texts are measured first, then copied into one buffer: a large level has several
    // hundred thousand symbols, each a heap block of its own otherwise.
    std::vector<std::span<const uint8_t>> texts;
    texts.reserve(symbolCount);
    size_t textBytes = 0;
    for (uint32_t i = 0; i < symbolCount; ++i) {
        GrfSymbol s;
        s.handle = r.U32();
        const uint32_t textLength = r.U32();
        s.referenceCount = r.U32();
        std::span<const uint8_t> text = r.Bytes(textLength);
        if (r.Failed())
            return Fail("symbol " + std::to_string(i) + " runs past the end of the file");
        // The reader has already moved past all textLength bytes, so cutting the text at its first
        // zero does not disturb where the next record starts.
        text = text.first(TextLength(text));
        texts.push_back(text);
        // One byte more per text for the terminator added below, which is written even when the
        // file's text had none.
        textBytes += text.size() + 1;
        symbols_.push_back(s);
    }
    // The spans in `texts` point into the caller's bytes, which need not outlive this call, so the
    // symbols are pointed at this copy instead.
    loadedTexts_ = std::make_unique_for_overwrite<char[]>(textBytes);
    char* at = loadedTexts_.get();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].empty())
            std::memcpy(at, texts[i].data(), texts[i].size());
        at[texts[i].size()] = '\0';
        symbols_[i].text = at;
        at += texts[i].size() + 1;
    }

    // The counter ends 16 past the highest handle, and AddSymbolRef steps it by 16 before use.
    // With 0x100 as the highest handle the counter is 0x110 and the next new symbol gets 0x120. A
    // handle within 16 of 2^32 wraps to a small value and does not raise it.
    handleCounter_ = 0;
    for (const GrfSymbol& s : symbols_) {
        const uint32_t next = s.handle + 16;  // u32 arithmetic, as the game counts
        if (next > handleCounter_)
            handleCounter_ = next;
    }
    return true;
}

// Writes the low byte first, one byte at a time, so the result does not depend on the machine's
// byte order and `at` needs no alignment. Payloads and texts are packed without padding, so symbol
// records can start at any address.
static void Store32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Must count exactly what WriteImage writes. A valid image has at least the 48 header bytes, so 0
// can only mean failure.
uint64_t GrfFile::ImageSize(std::string* error) const {
    uint64_t total = kGrfHeaderSize + uint64_t(kGrfEntrySize) * blocks_.size();
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const GrfBlock& b = blocks_[i];
        // `length` is a public field and can be changed apart from the payload. WriteImage copies
        // `length` bytes from the view, so a larger value would read beyond it.
        if (b.length != b.Payload().size()) {
            if (error)
                *error = "block " + std::to_string(i) + " has length " + std::to_string(b.length) +
                         " but holds " + std::to_string(b.Payload().size()) + " bytes";
            return 0;
        }
        total += b.length;
    }
    for (const GrfSymbol& s : symbols_)
        total += kSymbolRecordHeaderSize + std::strlen(s.Text()) + 1;
    // Every offset and count in the file is a 32-bit word.
    if (total > 0xFFFFFFFFull) {
        if (error)
            *error = "the file would be larger than 4 GiB";
        return 0;
    }
    return total;
}

// Payloads go first because the directory needs their offsets. Two blocks of 10 and 5 bytes start
// at 48 + 2 * 32 = 112 and at 122, and the symbol table starts at 127. One symbol "ab" then takes
// 12 + 3 bytes, for a file of 142.
void GrfFile::WriteImage(uint8_t* out) {
    uint8_t* p = out + kGrfHeaderSize + kGrfEntrySize * blocks_.size();
    for (GrfBlock& b : blocks_) {
        b.fileOffset = static_cast<uint32_t>(p - out);
        if (b.length)
            std::memcpy(p, b.Payload().data(), b.length);
        p += b.length;
    }
    const uint32_t symbolTableOffset = static_cast<uint32_t>(p - out);
    for (const GrfSymbol& s : symbols_) {
        const char* text = s.Text();
        // The stored length includes the terminator, so "ab" is written with length 3. Loading
        // cuts the text at that zero again.
        const size_t textLength = std::strlen(text) + 1;
        Store32(p, s.handle);
        Store32(p + 4, static_cast<uint32_t>(textLength));
        Store32(p + 8, s.referenceCount);
        std::memcpy(p + kSymbolRecordHeaderSize, text, textLength);
        p += kSymbolRecordHeaderSize + textLength;
    }
    const uint32_t fileLength = static_cast<uint32_t>(p - out);

    uint8_t* entry = out + kGrfHeaderSize;
    for (const GrfBlock& b : blocks_) {
        // Save passes memory that was never cleared. The entry words without a field here would
        // otherwise carry leftover heap bytes into the file.
        std::memset(entry, 0, kGrfEntrySize);
        Store32(entry + kGrfEntryNameHandle, b.nameHandle);
        Store32(entry + kGrfEntryDataOffset, b.fileOffset);
        Store32(entry + kGrfEntryDataLength, b.length);
        Store32(entry + kGrfEntryType, static_cast<uint32_t>(b.type));
        Store32(entry + kGrfEntryBlockHandle, b.handle);
        entry += kGrfEntrySize;
    }
    // All twelve words are written, zeros included, to cover the full 48 bytes of the uncleared
    // buffer.
    const uint32_t header[12] = {kGrfMagic,
                                 fileLength,
                                 static_cast<uint32_t>(blocks_.size()),
                                 static_cast<uint32_t>(symbols_.size()),
                                 fileLength - symbolTableOffset,
                                 symbolTableOffset,
                                 0,
                                 12,
                                 10,
                                 0,
                                 0,
                                 0};
    for (size_t i = 0; i < 12; ++i)
        Store32(out + i * 4, header[i]);
}

// Reports a failure only through `error`; LastError() is left as it was.
std::vector<uint8_t> GrfFile::Serialize(std::string* error) {
    const uint64_t total = ImageSize(error);
    if (total == 0)
        return {};
    std::vector<uint8_t> out(static_cast<size_t>(total));
    WriteImage(out.data());
    return out;
}

// The image Save hands to the atomic write. A level's file runs to tens of megabytes, and
// first touching that much fresh memory page by page costs more than writing it out; on
// Linux, huge pages make it several times cheaper.
class ImageBuffer {
public:
    explicit ImageBuffer(size_t size) : size_(size) {
#ifdef __linux__
        constexpr size_t kHuge = size_t(2) << 20;
        if (size >= 2 * kHuge) {
            // aligned_alloc wants a size that is a multiple of the alignment, so 5 MiB becomes 6
            // MiB. size_ keeps the requested size, which keeps the rounding out of Bytes() and so
            // out of the file.
            const size_t rounded = (size + kHuge - 1) / kHuge * kHuge;
            data_ = static_cast<uint8_t*>(std::aligned_alloc(kHuge, rounded));
            if (data_)
                ::madvise(data_, rounded, MADV_HUGEPAGE);  // a hint: failure is harmless
        }
#endif
        // Reached for small images, on other platforms, and when the aligned allocation failed.
        // The destructor's free() suits both kinds of memory. Asking for at least one byte keeps
        // null meaning "out of memory".
        if (!data_)
            data_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    }
    ~ImageBuffer() {
        std::free(data_);
    }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    uint8_t* Data() const {
        return data_;
    }
    std::span<const uint8_t> Bytes() const {
        return {data_, size_};
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_;
};

// The size check and the image both come before the write, so an inconsistent block or a lack of
// memory leaves the target untouched. path_ is already the new path even when saving fails, and
// fileOffset values are updated once the image is built, whether or not the write succeeds.
bool GrfFile::Save(const std::string& path) {
    path_ = path;
    error_.clear();
    std::string why;
    const uint64_t total = ImageSize(&why);
    if (total == 0) {
        error_ = why;
        return false;
    }
    ImageBuffer image(static_cast<size_t>(total));
    if (!image.Data()) {
        error_ = "not enough memory for the file's image";
        return false;
    }
    WriteImage(image.Data());
    if (!WriteFileAtomically(path, image.Bytes(), &why)) {
        error_ = why.empty() ? "cannot write the file" : why;
        return false;
    }
    return true;
}

GrfBlock* GrfFile::BlockByHandle(uint32_t handle) {
    // Only the position bits count; the top four bits of the handle are not compared with the
    // block's own.
    const size_t position = handle & kGrfPositionMask;
    return position < blocks_.size() ? &blocks_[position] : nullptr;
}

const GrfBlock* GrfFile::BlockByHandle(uint32_t handle) const {
    return const_cast<GrfFile*>(this)->BlockByHandle(handle);
}

// The size is a power of two so that `hash & mask` can replace a division, and at least twice
// `count` so that half the slots stay free. For 9 positions it grows from 16 to 32, since 16 is
// less than 18.
void GrfFile::PositionIndex::Reset(size_t count) {
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    slots_.assign(size, 0);
}

template <typename Key, typename KeyAt>
int64_t GrfFile::PositionIndex::Find(const Key& key, size_t hash, KeyAt keyAt) const {
    if (slots_.empty())
        return -1;
    const size_t mask = slots_.size() - 1;
    // Linear probing, wrapping at the end of the table. The free slots that Reset leaves guarantee
    // that the loop ends. A free slot proves the key absent only because entries are never removed
    // singly: an erased symbol makes the whole index stale instead.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0)
            return -1;
        if (keyAt(slots_[i] - 1) == key)
            return slots_[i] - 1;
    }
}

template <typename Key, typename KeyAt>
void GrfFile::PositionIndex::Insert(size_t position, const Key& key, size_t hash, KeyAt keyAt) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            slots_[i] = static_cast<uint32_t>(position + 1);
            return;
        }
        if (keyAt(slots_[i] - 1) == key) {
            // For a repeated key the lower position wins whatever the order of entry, which is
            // what makes lookups return the first match in the table.
            slots_[i] = std::min(slots_[i], static_cast<uint32_t>(position + 1));
            return;
        }
    }
}

// Slots stay where they are, because their place depends on the key's hash and not on the
// position. With `at` 2, stored positions 0, 1, 2, 3 become 0, 1, 3, 4, which opens position 2 for
// the new symbol.
void GrfFile::PositionIndex::ShiftFrom(size_t at) {
    for (uint32_t& slot : slots_)
        slot += slot != 0 && slot - 1 >= at ? 1 : 0;
}

namespace {

// Handles given out by AddSymbolRef step by 16, so their low four bits tend to be alike and would
// crowd a masked table. The multiplication spreads the differences upwards and the shift brings
// those higher bits down to where the mask looks.
size_t HashOf(uint32_t handle) {
    return static_cast<size_t>(handle) * 0x9E3779B97F4A7C15ull >> 16;
}

size_t HashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

}  // namespace

// Runs inside const lookups and writes the mutable tables. Threads that share a GrfFile therefore
// need the index built before they look things up at the same time.
void GrfFile::EnsureSymbolIndex() const {
    if (!symbolIndexStale_)
        return;
    symbolByHandle_.Reset(symbols_.size());
    symbolByText_.Reset(symbols_.size());
    const auto handleAt = [this](size_t i) { return symbols_[i].handle; };
    const auto textAt = [this](size_t i) { return std::string_view(symbols_[i].Text()); };
    // The first position of a repeated handle or text is kept, as a scan would find.
    for (size_t i = 0; i < symbols_.size(); ++i) {
        const uint32_t handle = symbols_[i].handle;
        const std::string_view text = symbols_[i].Text();
        symbolByHandle_.Insert(i, handle, HashOf(handle), handleAt);
        symbolByText_.Insert(i, text, HashOf(text), textAt);
    }
    symbolIndexStale_ = false;
}

// Keeps a fresh index fresh: a copy of many objects adds one name each, and rebuilding the
// whole index for every one of them took minutes on a large level.
void GrfFile::NoteSymbolInserted(size_t at) {
    if (symbolIndexStale_)
        return;
    // One test serves both tables, because they are always reset to the same size. With 16 slots
    // the ninth symbol marks the index stale, and the next lookup rebuilds it with 32, so rebuilds
    // become rarer as the table grows.
    if (symbolByHandle_.NeedsRoomFor(symbols_.size())) {
        InvalidateSymbolIndex();
        return;
    }
    // The symbol is already in symbols_, so the stored positions must be shifted before Insert
    // compares keys through them. Otherwise the entries from `at` on would be read one symbol too
    // early.
    symbolByHandle_.ShiftFrom(at);
    symbolByText_.ShiftFrom(at);
    const GrfSymbol& added = symbols_[at];
    const std::string_view text = added.Text();
    symbolByHandle_.Insert(at, added.handle, HashOf(added.handle),
                           [this](size_t i) { return symbols_[i].handle; });
    symbolByText_.Insert(at, text, HashOf(text),
                         [this](size_t i) { return std::string_view(symbols_[i].Text()); });
}

int64_t GrfFile::SymbolPositionOfHandle(uint32_t handle) const {
    EnsureSymbolIndex();
    return symbolByHandle_.Find(handle, HashOf(handle),
                                [this](size_t i) { return symbols_[i].handle; });
}

const GrfSymbol* GrfFile::FindSymbolByText(std::string_view rawText) const {
    EnsureSymbolIndex();
    // Stored texts end at their first zero, so the searched text is cut the same way; "ab\0cd"
    // finds "ab".
    const std::string_view text = UpToZero(rawText);
    const int64_t at = symbolByText_.Find(
        text, HashOf(text), [this](size_t i) { return std::string_view(symbols_[i].Text()); });
    return at < 0 ? nullptr : &symbols_[static_cast<size_t>(at)];
}

uint32_t GrfFile::BlockHandleByName(std::string_view text) const {
    const GrfSymbol* symbol = FindSymbolByText(text);
    // A symbol whose own handle is the "no handle" value must not match, or it would find any
    // block whose name handle is set to that value.
    if (!symbol || symbol->handle == kGrfNone)
        return kGrfNone;
    for (const GrfBlock& b : blocks_)
        if (b.nameHandle == symbol->handle)
            return b.handle;
    return kGrfNone;
}

GrfBlock* GrfFile::BlockByName(std::string_view text) {
    const uint32_t handle = BlockHandleByName(text);
    return handle == kGrfNone ? nullptr : BlockByHandle(handle);
}

const GrfBlock* GrfFile::BlockByName(std::string_view text) const {
    return const_cast<GrfFile*>(this)->BlockByName(text);
}

const char* GrfFile::SymbolText(uint32_t handle) const {
    const int64_t at = SymbolPositionOfHandle(handle);
    return at < 0 ? nullptr : symbols_[static_cast<size_t>(at)].Text();
}

uint32_t GrfFile::SymbolHandle(std::string_view text) const {
    const GrfSymbol* symbol = FindSymbolByText(text);
    return symbol ? symbol->handle : kGrfNone;
}

const char* GrfFile::SymbolTextAt(size_t position) const {
    return position < symbols_.size() ? symbols_[position].Text() : nullptr;
}

bool GrfFile::HandleInUse(uint32_t handle) const {
    return SymbolPositionOfHandle(handle) >= 0;
}

uint32_t GrfFile::AddSymbolRef(std::string_view rawText) {
    const std::string_view text = UpToZero(rawText);
    if (const GrfSymbol* found = FindSymbolByText(text)) {
        // The lookup returns a const pointer, so its offset in the table is used to reach the same
        // symbol for writing.
        GrfSymbol& s = symbols_[static_cast<size_t>(found - symbols_.data())];
        ++s.referenceCount;
        return s.handle;
    }
    // The counter normally lies past every handle; only a table whose handles wrapped
    // around 2^32 could hand out one already taken, and a duplicate would make two
    // objects share a name.
    do {
        // Steps at least once, so the counter's current value is never given out by this call. In
        // an empty file the first symbol gets 16.
        handleCounter_ += 16;
    } while (handleCounter_ == kGrfNone || HandleInUse(handleCounter_));

    GrfSymbol symbol;
    symbol.handle = handleCounter_;
    symbol.referenceCount = 1;
    symbol.text = KeepText(text);
    size_t at = 0;
    // Stops in front of the first greater text, so adding "b" to "a", "c" gives position 1.
    // Symbols behind it move, which is why pointers into symbols_ do not survive an addition while
    // the texts do.
    while (at < symbols_.size() && std::string_view(symbols_[at].Text()).compare(text) <= 0)
        ++at;
    symbols_.insert(symbols_.begin() + static_cast<std::ptrdiff_t>(at), std::move(symbol));
    NoteSymbolInserted(at);
    return handleCounter_;
}

void GrfFile::DropSymbolRef(uint32_t handle) {
    for (auto it = symbols_.begin(); it != symbols_.end(); ++it) {
        if (it->handle != handle)
            continue;
        if (it->referenceCount > 1) {
            --it->referenceCount;
        } else {
            // A count of 0 read from a file is treated like 1. The text's memory is kept, so
            // pointers to it remain valid, but a block that still uses this handle no longer has a
            // name.
            symbols_.erase(it);
            InvalidateSymbolIndex();
        }
        return;
    }
}

// The slot stays in blocks_, since removing it would shift later blocks away from the positions in
// their handles.
void GrfFile::DeleteBlock(uint32_t handle) {
    GrfBlock* b = BlockByHandle(handle);
    if (!b)
        return;
    b->SetPayloadView(nullptr, {});
    b->type = kGrfDeletedBlockType;
    for (GrfSymbol& s : symbols_) {
        if (s.handle == b->nameHandle) {
            if (s.referenceCount == 1) {
                // The symbol keeps its handle, so the block's name now resolves to "deleted". A
                // new copy is kept instead of overwriting the old text, which other records may
                // still point at. Handles are unaffected, but the text table is now out of date.
                s.text = KeepText("deleted");
                InvalidateSymbolIndex();
            }
            break;
        }
    }
}
