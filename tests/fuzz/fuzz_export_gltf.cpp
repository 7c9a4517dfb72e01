// The glTF export on scenes made from fuzz input (fuzz_level.h, the input of fuzz_export_3ds):
// every object is exported into one .glb, which is then read back as a glTF reader reads its
// container: the header's magic, version and length, a JSON chunk that is one balanced
// object (strings closed, braces and brackets matched, padded with spaces to 4 bytes), and a
// binary chunk that ends the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export_gltf.h"
#include "export/export_test_util.h"
#include "fuzz_level.h"
#include "fuzz_support.h"
#include "support/byte_reader.h"

namespace {

const std::string& OutputFolder() {
    static const ScratchFolder folder("grell_fuzz_gltf_");
    return folder.Path();
}

// One JSON value that is an object: strings closed (escapes skipped), every brace and
// bracket matched, nothing but padding after the end.
bool BalancedJsonObject(const std::string& text) {
    std::vector<char> open;
    bool inString = false;
    size_t end = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            else if (static_cast<unsigned char>(c) < 0x20)
                return false;  // control characters must be escaped
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (open.empty() && i != 0)
                return false;
            open.push_back(c);
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != (c == '}' ? '{' : '['))
                return false;
            open.pop_back();
            if (open.empty()) {
                end = i;
                break;
            }
        }
    }
    if (end == std::string::npos || text.empty() || text[0] != '{')
        return false;
    for (size_t i = end + 1; i < text.size(); ++i)
        if (text[i] != ' ')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    std::unique_ptr<GrfFile> grf = fuzz_level::BuildFuzzLevel(data, size);
    if (grf && !Instances.empty()) {
        std::vector<const Instance*> objects;
        for (const auto& inst : Instances)
            objects.push_back(inst.get());
        GltfExportOptions options;
        options.centerObjects = (data[0] & 0x04) != 0;
        const std::string path = OutputFolder() + "/scene.glb";
        const GltfExportResult result = ExportGltf(path, objects, options);
        CHECK(result.written);
        CHECK(result.nodes == objects.size());

        const std::vector<uint8_t> glb = ReadFileBytes(path);
        ByteReader r(glb);
        CHECK(r.U32() == 0x46546C67u);  // "glTF"
        CHECK(r.U32() == 2);
        CHECK(r.U32() == glb.size());
        const uint32_t jsonLength = r.U32();
        CHECK(r.U32() == 0x4E4F534Au);  // "JSON"
        CHECK(jsonLength % 4 == 0);
        const std::span<const uint8_t> json = r.Bytes(jsonLength);
        CHECK(!r.Failed());
        CHECK(BalancedJsonObject(std::string(json.begin(), json.end())));
        if (r.Remaining() > 0) {
            const uint32_t binLength = r.U32();
            CHECK(r.U32() == 0x004E4942u);  // "BIN\0"
            CHECK(binLength % 4 == 0 && binLength == r.Remaining());
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(OutputFolder(), ec))
            std::filesystem::remove(entry.path(), ec);
    }
    fuzz_level::ResetFuzzLevel();
    return 0;
}
