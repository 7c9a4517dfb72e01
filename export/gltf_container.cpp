/*
 * Builds the byte-level pieces of a glTF asset. Data pieces are gathered in one growing buffer
 * whose returned offsets stay valid because bytes are only added at the end, and that buffer can
 * then be packed behind the JSON in a single file. Two text helpers make names fit for URIs and
 * for JSON.
 */
#include "export/gltf_container.h"

#include <cstdio>

// Pads the old end up to a multiple of 4 before taking the offset: with 5 bytes stored, 3 zeros
// are added and the new piece starts at 8. The padding belongs to no piece, so callers must keep
// the length themselves.
size_t GltfBinary::Append(std::span<const uint8_t> bytes) {
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, 0);
    const size_t offset = bytes_.size();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return offset;
}

// Writes the low byte first whatever the machine's byte order, as GLB requires.
static void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> PackGlb(const std::string& json, std::span<const uint8_t> binary) {
    const uint32_t jsonLength = static_cast<uint32_t>((json.size() + 3) & ~size_t{3});
    const uint32_t binLength = static_cast<uint32_t>((binary.size() + 3) & ~size_t{3});
    // The total counts padding and chunk headers: 5 bytes of JSON and 6 of binary give 12 + 8 + 8
    // + 8 + 8 = 44.
    const uint32_t total = 12 + 8 + jsonLength + (binary.empty() ? 0 : 8 + binLength);
    std::vector<uint8_t> out;
    out.reserve(total);
    PutU32(out, 0x46546C67);  // "glTF"
    PutU32(out, 2);
    PutU32(out, total);
    PutU32(out, jsonLength);
    PutU32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    // 20 is the file header plus the JSON chunk header, so this pads only the JSON text.
    out.resize(20 + jsonLength, ' ');
    if (!binary.empty()) {
        PutU32(out, binLength);
        PutU32(out, 0x004E4942);  // "BIN\0"
        out.insert(out.end(), binary.begin(), binary.end());
        out.resize(total, 0);
    }
    return out;
}

std::string FileNameUri(const std::string& name) {
    std::string out;
    // Unsigned, so that a byte from 0x80 up formats as two hex digits instead of a sign-extended
    // value.
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

static bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size())
                return false;
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 would decode to 0, below the 0x80 a two-byte form must
        // reach), values past the Unicode range and surrogate halves.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// A single invalid sequence makes the whole text count as Latin-1, so valid multi-byte sequences
// elsewhere in it are converted byte by byte too. Byte E9 becomes C3 A9.
std::string TextAsUtf8(const std::string& text) {
    if (IsValidUtf8(text))
        return text;
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
