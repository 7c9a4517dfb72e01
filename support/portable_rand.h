// The C library's classic rand() (15-bit linear congruential generator, seed 1), written
// out so that material colours come out the same on every platform.
#pragma once

// 0 ... 32767; the first call after a reset returns 41.
int PortableRand();
// Back to seed 1 (tests, and a fresh run).
void ResetPortableRand();
