// The bitmap fonts drawn at the GL raster position: the 14-pixel HUD font (display lists
// for characters 32 to 127) and the 64-pixel bold font of the "Loading..." frame. Glyphs
// are rasterised with Qt into glBitmap lists; they take the raster colour.
#pragma once

#include <GL/gl.h>

#include <string>

#include "platform/log.h"  // GRELL_PRINTF

// Display lists for characters first ... first + count - 1 of a font; returns the list of
// `first` (0 on failure). The lists advance the raster position by the glyph's width.
GLuint BuildBitmapFontLists(const char* family, int pixelHeight, int weight, int first, int count);

void BuildHudFont();
void DeleteHudFont();
bool HudFontBuilt();
// Text measures with the HUD font (pixels).
int HudTextWidth(const std::string& text);
int HudTextHeight();

// Draws the characters 32-127 of `text` with the HUD font; others draw nothing.
void DrawHudText(const std::string& text);

// Black text on a box in the current colour at the current raster position (see the HUD).
void DrawLabel(const char* format, ...) GRELL_PRINTF(1, 2);
// Text with line feeds (18 pixels down) and tab stops every 100 pixels from the start.
void DrawTextBlock(const char* format, ...) GRELL_PRINTF(1, 2);
// The same, for a text that is not a format.
void DrawTextBlockText(const std::string& text);

// The "Loading..." frame's text: a temporary 128-list font, drawn and deleted.
void DrawLoadingText(int x, int y);
