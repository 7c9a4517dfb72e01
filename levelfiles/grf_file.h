// The block file (.grf and .scn): a directory of numbered, named blocks of raw bytes plus
// a symbol table that maps 32-bit handles to texts.
//
// GrfFile loads one such file whole, finds blocks by handle or name and texts by handle,
// lets the save step replace or empty blocks and add names, and writes the file back in
// canonical layout (header, directory, payloads back to back, symbol table). It knows
// nothing of what a block holds.
//
// Promises:
// - Load never reads past the file: a short file, an offset or length past the end, or a
//   count the file cannot hold fails the load before anything is allocated for it. After a
//   failed Load the file is empty and LastError() says why.
// - Symbol texts live at a stable address until the GrfFile is loaded again or destroyed:
//   AddSymbolRef may insert into the table, but the texts other records point to stay put.
// - Save checks every write and replaces the target only when the whole file was written.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class GrfFile;

inline constexpr uint32_t kGrfMagic = 0x0ACEBABE;
inline constexpr uint32_t kGrfNone = 0xFFFFFFFF;          // "no handle" in lookups
inline constexpr uint32_t kGrfPositionMask = 0x0FFFFFFF;  // block handle -> block number
inline constexpr size_t kGrfHeaderSize = 48;
inline constexpr size_t kGrfEntrySize = 32;
inline constexpr int32_t kGrfModelBlockType = 4;
inline constexpr int32_t kGrfDeletedBlockType = -1;

// Byte offsets of the header words and of the fields of a directory entry.
inline constexpr size_t kGrfHeaderMagic = 0, kGrfHeaderFileLength = 4, kGrfHeaderBlockCount = 8,
                        kGrfHeaderSymbolCount = 12, kGrfHeaderSymbolTableLength = 16,
                        kGrfHeaderSymbolTableOffset = 20;
inline constexpr size_t kGrfEntryNameHandle = 0, kGrfEntryDataOffset = 8, kGrfEntryDataLength = 12,
                        kGrfEntryType = 24, kGrfEntryBlockHandle = 28;

// The bytes a block's payload lies in. A loaded file's blocks all share one buffer of their
// payloads (no allocation per block); a replaced payload gets a buffer of its own.
using GrfStore = std::shared_ptr<const std::vector<uint8_t>>;

struct GrfBlock {
    int32_t type = 0;     // 4: model block; -1: deleted slot; others carried through
    uint32_t length = 0;  // payload length; always Payload().size() (see SetPayload)
    uint32_t handle = 0;  // low 28 bits are the block's position in the directory
    uint32_t nameHandle = 0;
    GrfFile* owner = nullptr;  // whose symbol table resolves the name
    uint32_t fileOffset = 0;   // where the payload was read from, or last written to

    // The text of the first symbol of the owner whose handle is nameHandle; nullptr if none.
    const char* BlockName() const;
    // Replaces the payload and its length together.
    void SetPayload(std::vector<uint8_t> bytes);
    // The payload as `bytes`, which lie inside `store` (the length follows).
    void SetPayloadView(GrfStore store, std::span<const uint8_t> bytes);
    std::span<const uint8_t> Payload() const { return bytes_; }
    // The buffer the payload lies in (null for an empty payload). A reader that keeps views
    // into the payload holds it, so they stay valid after the block is replaced or the file
    // is loaded again.
    const GrfStore& Store() const { return store_; }

private:
    GrfStore store_;
    std::span<const uint8_t> bytes_;
};

struct GrfSymbol {
    uint32_t handle = 0;
    uint32_t referenceCount = 0;
    // Zero-terminated, held by the file (GrfFile::texts_). Held by pointer so the text
    // keeps its address while the table grows or is reordered (models and instances keep
    // pointers to these texts).
    const char* text = nullptr;

    const char* Text() const { return text ? text : ""; }
};

class GrfFile {
public:
    GrfFile() = default;
    GrfFile(const GrfFile&) = delete;  // blocks point back at their owner
    GrfFile& operator=(const GrfFile&) = delete;

    // Replaces the whole content by the file at `path` (read through the SZDD-expanding
    // reader, so a compressed file loads like a plain one).
    bool Load(const std::string& path);
    // The same from bytes already in memory (the expanded content of a file). The payloads
    // are copied into one buffer that the blocks share.
    bool LoadFromBytes(std::span<const uint8_t> bytes);
    // Writes the whole content to `path` atomically. Only each block's fileOffset and the
    // stored path change.
    bool Save(const std::string& path);
    // The bytes Save would write (updates each block's fileOffset); empty on failure.
    std::vector<uint8_t> Serialize(std::string* error = nullptr);

    // The block at position handle & 0x0FFFFFFF; nullptr past the last block.
    GrfBlock* BlockByHandle(uint32_t handle);
    const GrfBlock* BlockByHandle(uint32_t handle) const;
    // First symbol with this text -> first block with that name -> that block; nullptr if none.
    GrfBlock* BlockByName(std::string_view text);
    const GrfBlock* BlockByName(std::string_view text) const;
    // The same search; the found block's handle, or 0xFFFFFFFF.
    uint32_t BlockHandleByName(std::string_view text) const;

    // Text of the first symbol with this handle; nullptr if none.
    const char* SymbolText(uint32_t handle) const;
    // Handle of the first symbol whose text equals `text` exactly; 0xFFFFFFFF if none.
    uint32_t SymbolHandle(std::string_view text) const;
    // Text of the symbol at `position` of the table; nullptr past the end.
    const char* SymbolTextAt(size_t position) const;
    // Finds or adds the symbol for `text` (kept in text order) and counts one more reference.
    uint32_t AddSymbolRef(std::string_view text);
    // Takes back one reference counted by AddSymbolRef (an undone edit); a symbol left with
    // none leaves the table. Unknown handles are ignored.
    void DropSymbolRef(uint32_t handle);
    // Puts the handle counter back to what HandleCounter() said before an undone
    // AddSymbolRef, so that adding the name again hands out the same handle.
    void RestoreHandleCounter(uint32_t counter) { handleCounter_ = counter; }
    // Empties the block at position handle & 0x0FFFFFFF and marks its slot deleted; a name
    // used by nothing else becomes "deleted". Handles past the directory are ignored.
    void DeleteBlock(uint32_t handle);

    size_t BlockCount() const { return blocks_.size(); }
    std::vector<GrfBlock>& Blocks() { return blocks_; }
    const std::vector<GrfBlock>& Blocks() const { return blocks_; }
    size_t SymbolCount() const { return symbols_.size(); }
    const std::vector<GrfSymbol>& Symbols() const { return symbols_; }

    uint32_t HandleCounter() const { return handleCounter_; }
    const std::string& Path() const { return path_; }
    // Why the last Load or Save failed (empty after a success).
    const std::string& LastError() const { return error_; }

    // Back to the empty state of a new GrfFile.
    void Clear();

private:
    bool Fail(std::string reason);
    const GrfSymbol* FindSymbolByText(std::string_view text) const;
    // The first position of the symbol with this handle, or -1.
    int64_t SymbolPositionOfHandle(uint32_t handle) const;
    bool HandleInUse(uint32_t handle) const;
    // Lookups by handle and by text are made once per object of a level, so the table is
    // indexed: first position of each handle and of each text. Kept up to date when a
    // symbol is added, rebuilt after any other change.
    void EnsureSymbolIndex() const;
    void InvalidateSymbolIndex() { symbolIndexStale_ = true; }
    void NoteSymbolInserted(size_t at);
    // Bytes of the saved file, or 0 (and why) when it cannot be written.
    uint64_t ImageSize(std::string* error) const;
    // Writes the canonical image into `out` (ImageSize bytes); sets each fileOffset.
    void WriteImage(uint8_t* out);

    // Keeps `text` (up to its first zero byte) for as long as the file's texts live and
    // returns where it lies.
    const char* KeepText(std::string_view text);
    void ForgetTexts();

    uint32_t handleCounter_ = 0;
    std::string path_;
    // The symbol texts: the loaded ones back to back in one buffer, each added or renamed
    // one on its own. A text outlives its symbol until the file is loaded again or cleared.
    std::unique_ptr<char[]> loadedTexts_;
    std::vector<std::unique_ptr<char[]>> addedTexts_;
    std::vector<GrfBlock> blocks_;
    std::vector<GrfSymbol> symbols_;
    std::string error_;
    mutable bool symbolIndexStale_ = true;
    // An open-addressing table of symbol positions (position + 1; 0 is a free slot), keyed
    // by what the symbol at a position holds: 4 bytes a slot, where a hash map took ~40 a
    // symbol (a large level has several hundred thousand).
    class PositionIndex {
    public:
        void Clear() { slots_.clear(); }
        // Makes room for `count` positions (empties the table).
        void Reset(size_t count);
        bool NeedsRoomFor(size_t count) const { return 2 * count > slots_.size(); }
        // The position holding `key`, or -1.
        template <typename Key, typename KeyAt>
        int64_t Find(const Key& key, size_t hash, KeyAt keyAt) const;
        // Enters `position` unless the table holds its key already at an earlier position.
        template <typename Key, typename KeyAt>
        void Insert(size_t position, const Key& key, size_t hash, KeyAt keyAt);
        // Every position at or after `at` moves up by one.
        void ShiftFrom(size_t at);

    private:
        std::vector<uint32_t> slots_;
    };
    mutable PositionIndex symbolByHandle_;
    mutable PositionIndex symbolByText_;
};
