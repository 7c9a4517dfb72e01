/*
 * Holds the process-wide load options and resets them to their defaults.
 */
#include "levelfiles/load_options.h"

namespace {
LoadOptions g_loadOptions;
}

LoadOptions& GetLoadOptions() {
    return g_loadOptions;
}
void ResetLoadOptions() {
    g_loadOptions = LoadOptions{};
}
