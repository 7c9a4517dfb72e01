// The bitmap fonts drawn at the GL raster position: the 14-pixel HUD font (display lists
// for characters 32 to 127) and the 64-pixel bold font of the "Loading..." frame. Glyphs
// are rasterised with Qt into glBitmap lists; they take the raster colour.
#pragma once

#include <GL/gl.h>

#include <span>
#include <string>

#include "platform/log.h"  // GRELL_PRINTF

class QFont;

// Display lists for characters first ... first + count - 1 of a font; returns the list of
// `first` (0 on failure). The lists advance the raster position by the glyph's width.
GLuint BuildBitmapFontLists(const QFont& font, int first, int count);

// The faces tried in turn for the HUD: Arial, else one with Arial's widths. A wider face
// (what a machine without any of them falls back to) would push the help's longest lines
// past the picture's right edge.
inline constexpr const char* kHudFamilies[] = {"Arial", "Liberation Sans", "Arimo",
                                               "Nimbus Sans", "Helvetica"};

// Builds (or rebuilds) the HUD font for `scale` device pixels per layout pixel (the
// window's device pixel ratio): 14 pixels times the scale, smaller only if the first face
// found is so wide that a help page would not fit the 800 x 600 picture's help box.
void BuildHudFont(double scale = 1.0);
// The same from other faces (the first one found is taken).
void BuildHudFontFrom(std::span<const char* const> families, double scale);
void DeleteHudFont();
bool HudFontBuilt();
// What the font was built for and with.
double HudFontScale();
int HudFontPixelSize();
std::string HudFontFamily();
// Text measures with the HUD font (device pixels).
int HudTextWidth(const std::string& text);
int HudTextHeight();
// The width of the widest line of a text laid out as DrawTextBlock lays it out.
int HudTextBlockWidth(const std::string& text);

// Draws the characters 32-127 of `text` with the HUD font; others draw nothing.
void DrawHudText(const std::string& text);

// Black text on a box in the current colour at the current raster position (see the HUD).
void DrawLabel(const char* format, ...) GRELL_PRINTF(1, 2);
// Text with line feeds (18 pixels down) and tab stops every 100 pixels from the start,
// both times the font's scale.
void DrawTextBlock(const char* format, ...) GRELL_PRINTF(1, 2);
// The same, for a text that is not a format.
void DrawTextBlockText(const std::string& text);

// The "Loading..." frame's text: a temporary 128-list font of 64 pixels times `scale`,
// drawn at window pixel (x, y) and deleted.
void DrawLoadingText(int x, int y, double scale = 1.0);
