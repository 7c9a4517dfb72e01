/*
 * Keeps a process-wide list of named integer counters and prints them as text. A deque owns the
 * counters and a vector of pointers into it gives their order, so registration touches both while
 * reset and report walk only the vector. The references at the end register their counters as the
 * program starts.
 */
#include "levelfiles/stat_counters.h"

#include <cstdio>
#include <deque>

namespace {

// A deque keeps every counter at a fixed address as more are registered.
std::deque<StatCounter>& Storage() {
    // Built on the first call, so a counter registered during static initialisation finds its
    // container ready whatever the order of the source files.
    static std::deque<StatCounter> storage;
    return storage;
}

std::vector<StatCounter*>& List() {
    static std::vector<StatCounter*> list;
    return list;
}

}  // namespace

StatCounter& RegisterStatCounter(const char* name) {
    StatCounter& counter = Storage().emplace_back();
    counter.name = name;
    counter.value = 0;
    List().push_back(&counter);
    return counter;
}

const std::vector<StatCounter*>& StatCounters() {
    return List();
}

void ResetStatCounters() {
    for (StatCounter* counter : List())
        counter->value = 0;
}

std::string StatCountersText() {
    std::string text;
    char line[160];
    for (const StatCounter* counter : List()) {
        // A line longer than 159 characters is cut off, not written past the buffer.
        std::snprintf(line, sizeof line, "\n%s: %d", counter->name.c_str(),
                      static_cast<int>(counter->value));
        text += line;
    }
    return text;
}

// Registered in the order of the load report.
StatCounter& gVisibleVerts = RegisterStatCounter("gVisibleVerts");
StatCounter& gVisibleTris = RegisterStatCounter("gVisibleTris");
StatCounter& gRawRGBTexMem = RegisterStatCounter("gRawRGBTexMem");
StatCounter& gRawRGBATexMem = RegisterStatCounter("gRawRGBATexMem");
StatCounter& gNeighbourTriTex = RegisterStatCounter("gNeighbourTriTex");
StatCounter& gTex256 = RegisterStatCounter("gTex256");
StatCounter& gTexOther = RegisterStatCounter("gTexOther");
StatCounter& gVisibleDisplayLists = RegisterStatCounter("gVisibleDisplayLists");
StatCounter& gTotalTris = RegisterStatCounter("gTotalTris");
