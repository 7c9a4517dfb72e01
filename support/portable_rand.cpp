/*
 * Keeps one program-wide sequence: each draw shifts what later callers get until a reset.
 */
#include "support/portable_rand.h"

#include <cstdint>

static uint32_t g_randState = 1;

int PortableRand() {
    g_randState = g_randState * 214013u + 2531011u;  // wraps modulo 2^32 like the original
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

void ResetPortableRand() {
    g_randState = 1;
}
