// A scratch folder holding the small sample level, with the user's own game settings kept
// out of the level location (the tool reads them from the config store).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "export/export_test_util.h"
#include "sample/sample_level.h"

class SampleLevelTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir.Path("wine").c_str(), 1);
        std::string error;
        ASSERT_TRUE(WriteSampleLevel(dir.Path(), SamplePreset::Small, &error)) << error;
    }
    ScratchDir dir;
};
