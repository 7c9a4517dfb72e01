// Shared set-up for the model decoder tests: a block file built in memory, the scripted
// platform recording every message box, and every process-wide record the decoder touches
// reset before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/model_decode.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/scripted_platform.h"
#include "support/portable_rand.h"

class ModelTest : public ::testing::Test {
protected:
    ModelTest() : models(builder), scope(platform) {}

    void SetUp() override {
        ResetModelCache();
        ResetStatCounters();
        ResetPortableRand();
        ResetPidFile();
        ResetLoadOptions();
        ResetTextureCaches();
    }
    void TearDown() override {
        ResetModelCache();
        ResetPidFile();
        ResetTextureCaches();
    }

    // Loads what the builder holds into `grf` and makes it the models' block file.
    void Load() {
        grf = std::make_unique<GrfFile>();
        ASSERT_TRUE(grf->LoadFromBytes(builder.Build())) << grf->LastError();
        SetModelBlockFile(grf.get());
    }

    Model* Decode(uint32_t handle, uint32_t diffuse = 0x3F800000) {
        if (!grf)
            Load();
        return GetModel(handle, diffuse);
    }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : platform.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    // The only message box shown, checked for its caption and owner.
    std::string OnlyMessage() const {
        const auto boxes = platform.MessageBoxes();
        if (boxes.size() != 1)
            return "<" + std::to_string(boxes.size()) + " message boxes>";
        EXPECT_EQ(boxes[0].caption, "Unexpected Grellmoor Event");
        EXPECT_EQ(boxes[0].owner, MsgOwner::MainWindow);
        EXPECT_EQ(boxes[0].buttons, MsgButtons::Ok);
        return boxes[0].text;
    }

    GrfBuilder builder;
    ModelBuilder models;
    std::unique_ptr<GrfFile> grf;
    ScriptedPlatform platform;
    ScopedPlatform scope;
};

// Vertex indices of each face, for comparing triangle lists.
inline std::vector<std::array<uint32_t, 3>> Corners(const Model& model) {
    std::vector<std::array<uint32_t, 3>> out;
    for (const ModelFace& f : model.faces)
        out.push_back({f.vertex[0], f.vertex[1], f.vertex[2]});
    return out;
}

// A type 2 geometry with `entries` normal-list entries (each on its own position) and no faces.
inline Type2Geometry Type2Entries(uint32_t entries) {
    Type2Geometry g;
    for (uint32_t i = 0; i < entries; ++i) {
        g.positions.push_back({static_cast<float>(i), 0.0f, 0.0f});
        Type2NormalEntry e;
        e.position = i;
        g.normals.push_back(e);
    }
    return g;
}

inline Type2Face Face(std::vector<uint32_t> corners, int32_t material = 0) {
    Type2Face f;
    f.corners = std::move(corners);
    f.material = material;
    return f;
}
