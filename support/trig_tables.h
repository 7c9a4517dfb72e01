// Table-driven sine and cosine of angles in degrees.
//
// The tables hold 64 steps per degree (23040 entries each) and are filled by a static
// initialiser, so they are ready before main runs. A lookup wraps the angle into
// [0, 360) and takes the entry of the nearest lower 1/64 degree: no interpolation.
#pragma once

constexpr int TrigResolution = 64;  // table steps per degree
constexpr int TrigTableSize = 360 * TrigResolution;

float TableSin(float degrees);
float TableCos(float degrees);
// Both at once, the angle wrapped once: the same as TableSin and TableCos.
void TableSinCos(float degrees, float& sine, float& cosine);

// The table index an angle is looked up at (0 ... TrigTableSize - 1). An angle that is not
// a finite number has no place on the circle and reads entry 0.
int TrigTableIndex(float degrees);
