/*
 * Holds the one settings object every caller shares; a reset overwrites it in place.
 */
#include "scene/view_settings.h"

namespace {
ViewSettings g_viewSettings;
}

ViewSettings& GetViewSettings() {
    return g_viewSettings;
}
void ResetViewSettings() {
    g_viewSettings = ViewSettings{};
}
