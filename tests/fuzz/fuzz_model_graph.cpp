// The geometry decode over arbitrary block graphs: the input is a whole little block file of
// up to 12 blocks whose types, names and payloads it chooses, so model blocks may point at
// any block, at themselves, at blocks of the wrong kind, or past the directory. Every block
// is asked for as a model (and as the sky); each decode either fails or gives a model whose
// every index is in range and whose size the blocks could hold. A texture index beside the
// blocks knows the texture names, so the texture lookup chain runs too.
//
// Input: byte 0 the block count; per block a type byte, a name byte and a 16-bit length;
// then the payloads one after the other (the last ones cut short when the input ends).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/pid_builder.h"
#include "fuzz_support.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "levelfiles/texture_id.h"
#include "support/byte_reader.h"

namespace {

constexpr size_t kMaxBlocks = 12;
constexpr uint32_t kDiffuseOne = 0x3F800000;
const char* const kNames[] = {"model", "a.tga", "", "b.tga", "bump.tga", "sky"};

// The block types a model tree uses, and a few others.
int32_t BlockType(uint8_t b) {
    static const int32_t kTypes[] = {4, 5, 6, 7, 4, 4, -1, 0};
    return b < 0xF0 ? kTypes[b & 7] : static_cast<int32_t>(b) - 0x100;
}

// A texture index that knows "a.tga" (8-bit, with a reduced copy) and "b.tga" + "bump.tga"
// (16-bit bump texels); only the entries are used, the decode reads no texels.
std::vector<uint8_t> TextureIndexBytes() {
    PidBuilder b;
    const int32_t pal = b.AddPalette({{255, 0, 0}, {0, 255, 0}});
    const uint32_t a = TextureId(kDiffuseOne, "a.tga", "");
    b.AddEntry(PidBuilder::Entry(a, 128, 128, 8, pal), std::vector<uint16_t>(128 * 128, 1));
    b.AddEntry(PidBuilder::Entry(a, 64, 64, 8, pal, 64), std::vector<uint16_t>(64 * 64, 0));
    PidEntry bump = PidBuilder::Entry(TextureId(kDiffuseOne, "b.tga", "bump.tga"), 4, 4, 16, pal);
    bump.bumpMap = 1;
    bump.transparent = 1;
    b.AddEntry(bump, std::vector<uint16_t>(16, 0));
    PidEntry occluder = PidBuilder::Entry(TryDiffuseValues("b.tga", ""), 8, 8, 8, -1);
    occluder.textureFlags = kOcclusionTextureFlag;
    b.AddEntry(occluder, std::vector<uint16_t>(64, 0));
    return b.PidBytes();
}

void LoadTextureIndex() {
    static const std::vector<uint8_t> bytes = TextureIndexBytes();
    CHECK(GetPidFile().LoadFromBytes(bytes, "fuzz"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size < 1)
        return 0;
    ByteReader in(data, size);
    const size_t count = 1 + in.U8() % kMaxBlocks;
    struct Header {
        int32_t type;
        uint8_t name;
        uint16_t length;
    };
    std::vector<Header> headers;
    for (size_t i = 0; i < count && in.Remaining() >= 4; ++i)
        headers.push_back({BlockType(in.U8()), in.U8(), in.U16()});

    GrfBuilder builder;
    for (const char* name : kNames)
        builder.AddSymbol(name);  // handles 16, 32, ... 96
    size_t bytes = 0;
    for (const Header& h : headers) {
        const size_t n = std::min<size_t>(h.length, in.Remaining());
        std::span<const uint8_t> payload = in.Bytes(n);
        bytes += n;
        builder.AddBlock(h.type, 16 * (1 + h.name % 7), {payload.begin(), payload.end()});
    }
    GrfFile grf;
    CHECK(grf.LoadFromBytes(builder.Build()));

    LoadOptions& options = GetLoadOptions();
    options.loadBumpmaps = (data[0] & 0x80) != 0;
    options.MaxTexDim = 64;
    GetPidFile().TexDimLimit = (data[0] & 0x40) ? 64 : 256;
    LoadTextureIndex();
    ResetModelCache();
    ResetStatCounters();
    SetModelBlockFile(&grf);
    int32_t triangles = 0;
    // Odd blocks are asked for with the top bit set, as region entries may give them.
    for (uint32_t handle = 0; handle <= headers.size(); ++handle) {
        const Model* model = GetModel(handle | (handle & 1 ? 0x80000000u : 0), kDiffuseOne);
        if (!model)
            continue;
        CHECK(GetModel(handle | (handle & 1 ? 0x80000000u : 0), kDiffuseOne) == model);
        CHECK(!model->materials.empty());
        CHECK(model->geometryKind == 1 || model->geometryKind == 2);
        CHECK(model->name.size() <= 64);
        for (const ModelFace& f : model->faces) {
            for (uint32_t v : f.vertex)
                CHECK(v < model->vertices.size());
            CHECK(f.material >= 0 && static_cast<size_t>(f.material) < model->materials.size());
        }
        for (const ModelMaterial& m : model->materials) {
            if (m.textured)
                CHECK(m.texture != nullptr && m.pidIndex >= 0 &&
                      static_cast<size_t>(m.pidIndex) < GetPidFile().entries.size());
            if (m.bumped)
                CHECK(m.bumpTexture != nullptr && m.textured);
        }
        // Nothing decoded can be larger than the blocks it came from.
        CHECK(model->vertices.size() <= bytes && model->faces.size() <= bytes);
        triangles += static_cast<int32_t>(model->faces.size());
    }
    CHECK(gTotalTris.value == triangles);
    // The sky lookup runs the same decode; with no texture index it never uploads (no GL).
    GetPidFile().Clear();
    for (uint32_t handle = 0; handle <= headers.size(); ++handle)
        CHECK(GetSkyTexture(handle, kDiffuseOne) == nullptr);
    ResetModelCache();
    ResetTextureCaches();
    ResetPidFile();
    return 0;
}
