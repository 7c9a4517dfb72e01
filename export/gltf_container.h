// The containers of a glTF 2.0 asset: the binary buffer the accessors and images point into,
// the .glb file that holds JSON and buffer in one, and the URIs of the files beside a .gltf.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The asset's one binary buffer. Every piece starts on a 4-byte boundary, which satisfies
// every accessor component type.
class GltfBinary {
public:
    // Appends `bytes` and returns the offset they start at.
    size_t Append(std::span<const uint8_t> bytes);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// A binary glTF file: the 12-byte header, the JSON chunk (padded with blanks) and, when
// `binary` is not empty, the BIN chunk (padded with zeros).
std::vector<uint8_t> PackGlb(const std::string& json, std::span<const uint8_t> binary);

// A file name as a relative URI: every byte but letters, digits and "-._~" percent-encoded.
std::string FileNameUri(const std::string& name);

// Text as UTF-8, which JSON requires: valid UTF-8 stays as it is; anything else is taken for
// the single-byte Latin-1 of the game's files and converted.
std::string TextAsUtf8(const std::string& text);
