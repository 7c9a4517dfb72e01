#include "tools/grelltool/subcommand.h"

#include <algorithm>
#include <cstdio>

// Function-local so registrations from other files' static initialisers find it built.
static std::vector<SubcommandRegistration>& Registry() {
    static std::vector<SubcommandRegistration> registry;
    return registry;
}

bool RegisterSubcommand(const char* name, SubcommandSetup setup) {
    Registry().push_back({name, setup});
    return true;
}

std::vector<SubcommandRegistration> RegisteredSubcommands() {
    std::vector<SubcommandRegistration> all = Registry();
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
}

int SubcommandFailure(const std::string& reason) {
    std::fprintf(stderr, "grelltool: %s\n", reason.c_str());
    return 1;
}
