// Named statistics counters reported after a level load.
//
// The nine counters are registered during static initialisation, in the order of the report.
// Code that counts something adds to the counter's `value` directly (gTotalTris.value += n).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StatCounter {
    std::string name;
    int32_t value = 0;
};

// Appends a counter with value 0 to StatCounters(). The reference stays valid for the run.
StatCounter& RegisterStatCounter(const char* name);

// Every registered counter in registration order.
const std::vector<StatCounter*>& StatCounters();

// Sets every counter back to 0 (tests start clean).
void ResetStatCounters();

// "\n%s: %d" per counter, in order: the text the level load sends to the debugger output.
std::string StatCountersText();

extern StatCounter& gVisibleVerts;
extern StatCounter& gVisibleTris;
extern StatCounter& gRawRGBTexMem;
extern StatCounter& gRawRGBATexMem;
extern StatCounter& gNeighbourTriTex;
extern StatCounter& gTex256;
extern StatCounter& gTexOther;
extern StatCounter& gVisibleDisplayLists;
extern StatCounter& gTotalTris;
