// Helpers for the export tests: a scratch folder, whole-file reads, a parser that turns a
// .3ds byte stream into its chunk tree (checking that every length fits its parent exactly),
// and a way to run the other programs that read what the export writes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_reader.h"

class ScratchDir {
public:
    ScratchDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("grell_export_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path(const std::string& name = "") const { return (path_ / name).string(); }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its standard output, or none when it could not run or failed.
inline std::optional<std::string> RunCommand(const std::string& command) {
    std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = ::pclose(p);
    if (rc != 0)
        return std::nullopt;
    return out;
}

struct ChunkNode {
    uint16_t id = 0;
    uint32_t length = 0;
    size_t offset = 0;                // of the chunk header in the file
    std::vector<uint8_t> data;        // the chunk's own data (before any sub-chunks)
    std::vector<ChunkNode> children;  // sub-chunks

    const ChunkNode* Find(uint16_t childId, size_t nth = 0) const {
        for (const ChunkNode& c : children) {
            if (c.id == childId && nth-- == 0)
                return &c;
        }
        return nullptr;
    }
    size_t Count(uint16_t childId) const {
        size_t n = 0;
        for (const ChunkNode& c : children)
            n += c.id == childId;
        return n;
    }
    // "ID{child,child}" with ids in hexadecimal: the shape of the tree in one text.
    std::string Shape() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", id);
        std::string s = buf;
        if (!children.empty()) {
            s += "{";
            for (size_t i = 0; i < children.size(); ++i) {
                if (i)
                    s += ",";
                s += children[i].Shape();
            }
            s += "}";
        }
        return s;
    }
};

// How many data bytes a chunk of this kind has before its sub-chunks; none for chunks
// without sub-chunks.
inline std::optional<size_t> ChunkDataBeforeChildren(uint16_t id, ByteReader body) {
    switch (id) {
        case 0x4D4D:
        case 0x3D3D:
        case 0xAFFF:
        case 0x4100:
        case 0xB000:
        case 0xB002:
        case 0xA010:
        case 0xA020:
        case 0xA030:
        case 0xA200:
        case 0xA210:
        case 0xA230:
            return 0;
        case 0x4000: {  // object name, then sub-chunks
            size_t n = 0;
            while (body.Remaining() && body.U8() != 0)
                ++n;
            return n + 1;
        }
        case 0x4120:  // face count, then 4 u16 per face
            return 2 + 8 * static_cast<size_t>(body.U16());
        default:
            return std::nullopt;
    }
}

// Parses `count` bytes at `at` as a sequence of chunks that tile it exactly; false when a
// length is too small, runs past its parent or leaves a gap.
inline bool ParseChunks(const std::vector<uint8_t>& bytes, size_t at, size_t end,
                        std::vector<ChunkNode>& out) {
    while (at < end) {
        if (end - at < 6)
            return false;
        ByteReader r(bytes.data() + at, end - at);
        ChunkNode node;
        node.offset = at;
        node.id = r.U16();
        node.length = r.U32();
        if (node.length < 6 || node.length > end - at)
            return false;
        ByteReader body(bytes.data() + at + 6, node.length - 6);
        std::optional<size_t> before = ChunkDataBeforeChildren(node.id, body);
        size_t dataLen = before ? *before : node.length - 6;
        if (dataLen > node.length - 6)
            return false;
        node.data.assign(bytes.begin() + at + 6, bytes.begin() + at + 6 + dataLen);
        if (before && !ParseChunks(bytes, at + 6 + dataLen, at + node.length, node.children)) {
            return false;
        }
        out.push_back(std::move(node));
        at += out.back().length;
    }
    return at == end;
}

// The whole file as one root chunk; none when the lengths do not tile the file.
inline std::optional<ChunkNode> ParseChunkTree(const std::vector<uint8_t>& bytes) {
    std::vector<ChunkNode> top;
    if (!ParseChunks(bytes, 0, bytes.size(), top) || top.size() != 1)
        return std::nullopt;
    return top[0];
}

inline float FloatAt(const std::vector<uint8_t>& data, size_t at) {
    ByteReader r(data.data(), data.size());
    r.Skip(at);
    return r.F32();
}
inline uint16_t U16At(const std::vector<uint8_t>& data, size_t at) {
    ByteReader r(data.data(), data.size());
    r.Skip(at);
    return r.U16();
}
inline uint32_t U32At(const std::vector<uint8_t>& data, size_t at) {
    ByteReader r(data.data(), data.size());
    r.Skip(at);
    return r.U32();
}
// The zero-terminated name at the start of `data`.
inline std::string NameAt(const std::vector<uint8_t>& data, size_t at = 0) {
    std::string s;
    while (at < data.size() && data[at] != 0)
        s += static_cast<char>(data[at++]);
    return s;
}
