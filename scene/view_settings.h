// The display options the user toggles from the menu and the keys. Only the window's
// command handling writes them; the scene, terrain, shadow, model and HUD code read them.
#pragma once

#include <cstdint>

// Bits of `categoryMask`: one per item of the "Display geometry types" menu. They are the
// instance categories of the scene records.
constexpr uint32_t kCategoryNormal = 0x1;
constexpr uint32_t kCategoryDollar = 0x4;
constexpr uint32_t kCategoryClasses = 0x8;
constexpr uint32_t kCategoryInvisible = 0x10;
constexpr uint32_t kCategoryOcclusion = 0x20;
constexpr uint32_t kCategoryOther = 0x8000;

struct ViewSettings {
    bool freezeTerrainUpdate = false;  // 40001 "Freeze Update"
    bool terrainOutline = false;       // 40003 "Draw &Outline"
    bool freezeFrustum = false;        // 40004 "Freeze &Frustrum"
    bool fog = true;                   // 40005 "Fog"
    bool terrainShadows = true;        // 40006 "Terrain Shadows" (also flipped by L)
    bool objectShadows = false;        // 40008 "Object Shadows"
    bool hiliteSelection = true;       // 40013 "Hilite selection"
    bool showFps = false;              // 40014 "Display FPS"
    bool showLocation = false;         // 40015 "Display Location"
    bool drawTerrainObjects = false;   // 40020 "Draw Terrain Objects"
    bool alternateSelection = false;   // 40033 sphere picking instead of GL selection mode
    bool constrainToTerrain = false;   // 40038 "Constrain to terrain"
    bool wireframeHidden = false;      // 40040 non-visible objects as wireframe
    bool showPositions = false;        // key P
    bool lighting = true;              // key L
    int32_t bumpMode = 0;              // key U: 0 none, 1 normal, 2 bump, 3 combined
    uint32_t categoryMask = kCategoryNormal;
};

ViewSettings& GetViewSettings();
void ResetViewSettings();
