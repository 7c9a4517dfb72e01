// The level-wide state that the scene build sets and rendering and the window read: the fog
// colour, the sky texture, the player start, the light direction and the exclusion set.
//
// The window owns the real camera and the window title; both live above this layer. The
// scene build writes the player start here (and bumps `cameraSerial`), and the window copies
// it into its camera after the load and after a duplicate. Before a load the window puts its
// own camera position here, so the terrain is centred where the viewer actually is when the
// level has no player start. Window title changes go through hooks the window installs.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "support/vec3.h"

struct Texture;

struct LevelState {
    // Red, green, blue, alpha; also the frame's clear colour. Reset by every scene build.
    float fogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The sky's texture, made by the sky lookup; not in any texture cache, lives to the end.
    Texture* skyTexture = nullptr;
    // The camera as the level knows it: the window's camera before the load, the player
    // start after it. Every change by the scene build adds one to `cameraSerial`.
    Vec3 cameraPosition{9.0f, -3.0f, 5.0f};
    float cameraYaw = 0.0f;
    uint32_t cameraSerial = 0;
    // The direction in which the level's directional light travels (normalised by the frame).
    Vec3 lightDirection{-0.7f, 0.5f, -0.5f};
    // Model block numbers (OR 0x80000000) and region positions the terrain pass leaves out.
    std::set<uint32_t> exclusions;
    // Where the program started: the level info files are written here.
    std::string startDirectory = ".";
};

LevelState& GetLevelState();
void ResetLevelState();

// The window title during long steps ("Loading GRF file...", "Exporting level info...").
// The window installs the hooks; without them the calls do nothing.
struct WindowTitleHooks {
    std::function<void(const std::string&)> set;
    std::function<void()> restore;
};
void SetWindowTitleHooks(WindowTitleHooks hooks);
void SetWindowTitle(const std::string& text);
void RestoreWindowTitle();
