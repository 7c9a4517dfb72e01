// A small level for the export tests: a texture index with its .swp file, built with the
// fixture builder, and models and instances built in code the way the level load leaves them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export_test_util.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "scene/instance.h"

// Texture entries of the fixture index.
enum FixtureEntry : int32_t {
    kPlainEntry = 0,         // 4 x 2, 8-bit, opaque
    kFullEntry = 1,          // 8 x 8, 8-bit, transparent, followed by its reduced copy
    kReducedEntry = 2,       // 4 x 4 copy of kFullEntry
    kBumpEntry = 3,          // 5 x 2, 16-bit with bump codes all zero
    kTruncatedEntry = 4,     // rows lie past the end of the .swp file
    kExtraPaletteEntry = 5,  // 3 x 1, palette -1
    kSparseEntry = 6,        // 4 x 2, 8-bit, rows 5000 bytes apart in the .swp file
};

struct ExportFixture {
    ScratchDir levelDir;
    std::vector<PidBuilder::Rgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 99, 199}};
    std::vector<uint16_t> plainTexels = {0, 1, 2, 3, 3, 2, 1, 0};
    std::vector<uint16_t> bumpTexels;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Instance>> instances;

    // Builds and loads the texture index into GetPidFile().
    bool LoadTextureIndex() {
        PidBuilder b;
        int32_t pal = b.AddPalette(colours);
        b.AddEntry(PidBuilder::Entry(0xA, 4, 2, 8, pal), plainTexels, 3);
        PidEntry full = PidBuilder::Entry(0xB, 8, 8, 8, pal);
        full.transparent = 1;
        std::vector<uint16_t> fullTexels(64);
        for (int i = 0; i < 64; ++i)
            fullTexels[i] = static_cast<uint16_t>(i % 4);
        b.AddEntry(full, fullTexels);
        PidEntry reduced = PidBuilder::Entry(0xB, 4, 4, 8, pal, 4);
        reduced.transparent = 1;
        b.AddEntry(reduced, std::vector<uint16_t>(16, 1));
        for (uint32_t i = 0; i < 10; ++i)
            bumpTexels.push_back(PidBuilder::Texel16(i % 4, 0, 0));
        b.AddEntry(PidBuilder::Entry(0xC, 5, 2, 16, pal), bumpTexels, 2);
        PidEntry truncated = PidBuilder::Entry(0xD, 16, 16, 8, pal);
        truncated.dataOffset = 100000;
        truncated.rowStride = 16;
        b.AddRawEntry(truncated);
        b.AddEntry(PidBuilder::Entry(0xE, 3, 1, 8, -1), {0, 1, 2});
        b.AddEntry(PidBuilder::Entry(0xF, 4, 2, 8, pal), {3, 2, 1, 0, 1, 1, 2, 2}, 4996);
        if (!b.Write(levelDir.Path("level.pid"), levelDir.Path("level.swp")))
            return false;
        return GetPidFile().Load(levelDir.Path("level.pid")) &&
               GetPidFile().OpenSwp(levelDir.Path("level.swp"));
    }

    Texture* NewTexture(bool alpha) {
        textures.push_back(std::make_unique<Texture>(alpha));
        return textures.back().get();
    }

    static ModelMaterial Textured(int32_t pidIndex, Texture* texture) {
        ModelMaterial m;
        m.textured = 1;
        m.texture = texture;
        m.pidIndex = pidIndex;
        return m;
    }

    // A model of `faces` triangles, each with its own three vertices; face i uses material
    // i % materials.
    Model* NewModel(int32_t handle, std::vector<ModelMaterial> materials, uint32_t faces = 2) {
        auto m = std::make_unique<Model>();
        m->handle = handle;
        m->materials = std::move(materials);
        for (uint32_t f = 0; f < faces; ++f) {
            for (uint32_t k = 0; k < 3; ++k) {
                ModelVertex v;
                v.position = {float(f), float(k), float(f % 7)};
                v.u = 0.5f * k;
                v.v = 0.25f * f;
                m->vertices.push_back(v);
            }
            ModelFace face;
            face.vertex[0] = 3 * f;
            face.vertex[1] = 3 * f + 1;
            face.vertex[2] = 3 * f + 2;
            face.material = m->materials.empty() ? 0 : int32_t(f % m->materials.size());
            m->faces.push_back(face);
        }
        models.push_back(std::move(m));
        return models.back().get();
    }

    Instance* NewInstance(Model* model, int32_t index, Vec3 position, Vec3 rotation = {},
                          float scale = 1.0f) {
        auto i = std::make_unique<Instance>();
        i->model = model;
        i->index = index;
        i->position = position;
        i->rotation = rotation;
        i->scale = scale;
        instances.push_back(std::move(i));
        return instances.back().get();
    }
};
