// Seeded random scripts of edits on the sample level: after the save, the level holds what
// each script should have made (see edit_script.h). Eight groups of 30 seeds, so CTest can
// run them side by side; bench_edit_script runs many more.
#include "edit_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "export/export_test_util.h"

namespace {

class EditScript : public testing::TestWithParam<uint32_t> {};

TEST_P(EditScript, SavedLevelHoldsWhatTheEditsMade) {
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    ::setenv("WINEPREFIX", "/nonexistent", 1);
    ScratchDir dir;
    constexpr uint32_t kSeeds = 30;
    for (const std::string& problem :
         edit_script::RunSeeds(dir.Path(), GetParam() * kSeeds, kSeeds))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditScript, testing::Range(0u, 8u));

}  // namespace
