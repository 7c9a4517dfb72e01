#include "support/trig_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

struct TrigTables {
    std::array<float, TrigTableSize> sine;
    std::array<float, TrigTableSize> cosine;

    TrigTables() {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int i = 0; i < TrigTableSize; ++i) {
            // The angle of an entry is itself a 32-bit float, as in the game's tools.
            const float deg = static_cast<float>(i) / static_cast<float>(TrigResolution);
            const long double rad = static_cast<long double>(deg) * pi / 180.0L;
            sine[i] = static_cast<float>(std::sin(rad));
            cosine[i] = static_cast<float>(std::cos(rad));
        }
    }
};

// Built during static initialisation; every lookup goes through Tables() so a caller in
// another translation unit's static initialiser still finds them filled.
static const TrigTables& Tables() {
    static const TrigTables tables;
    return tables;
}

[[maybe_unused]] static const TrigTables& builtBeforeMain = Tables();

int TrigTableIndex(float degrees) {
    // Most angles need no wrapping, or one turn added to a negative angle: both come out the
    // same in double as in the long double steps below. A float times 64 is exact, and a
    // float of at least 2^-21 in size plus 360 needs no more than double's 53 bits. Smaller
    // negative angles round differently and take the long way.
    if (degrees >= 0.0f && degrees < 360.0f)
        return std::min(static_cast<int>(degrees * TrigResolution), TrigTableSize - 1);
    if (degrees >= -360.0f && degrees <= -0x1p-21f) {
        const double wrapped = static_cast<double>(degrees) + 360.0;
        return std::min(static_cast<int>(wrapped * TrigResolution), TrigTableSize - 1);
    }
    long double a = degrees;
    if (!std::isfinite(a))
        return 0;
    // Wrapping by repeated steps of 360 never ends for a huge angle; the remainder is the
    // same value (exact in long double) and takes one step.
    if (a >= 360.0L || a < -360.0L)
        a = std::fmod(a, 360.0L);
    while (a < 0.0L)
        a += 360.0L;
    while (a >= 360.0L)
        a -= 360.0L;
    int i = static_cast<int>(a * TrigResolution);
    if (i < 0)
        i = 0;
    if (i >= TrigTableSize)
        i = TrigTableSize - 1;
    return i;
}

float TableSin(float degrees) {
    return Tables().sine[TrigTableIndex(degrees)];
}
float TableCos(float degrees) {
    return Tables().cosine[TrigTableIndex(degrees)];
}
void TableSinCos(float degrees, float& sine, float& cosine) {
    const TrigTables& tables = Tables();
    const int i = TrigTableIndex(degrees);
    sine = tables.sine[i];
    cosine = tables.cosine[i];
}
