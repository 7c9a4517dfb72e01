/*
 * Collects the subcommands and words the messages they fail with. Registrations arrive while
 * statics are initialised, and RegisteredSubcommands later hands them out in name order.
 * UsageFailure speaks for whichever command SetUsageContext was last given, so that call must come
 * before the failure it should describe. The synopsis is built by UsageLine from the option table,
 * with ValuePlaceholder naming each value.
 */
#include "tools/grelltool/subcommand.h"

#include <algorithm>
#include <cctype>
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
    // Sorting a copy leaves the registry in registration order, and the stable sort keeps entries
    // of equal name in that order too.
    std::vector<SubcommandRegistration> all = Registry();
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
}

int SubcommandFailure(const std::string& reason) {
    std::fprintf(stderr, "grelltool: %s\n", reason.c_str());
    return kExitFailure;
}

// Not owned: the app must outlive its use here. Null, or an app without a parent, makes
// UsageFailure speak for the tool itself.
static const CLI::App* usageContext = nullptr;

void SetUsageContext(const CLI::App* command) {
    usageContext = command;
}

int UsageFailure(const std::string& reason) {
    std::string who = "grelltool";
    std::string usage = "grelltool [--help] [--version] SUBCOMMAND ...";
    if (usageContext && usageContext->get_parent()) {
        who += " " + usageContext->get_name();
        usage = UsageLine(*usageContext);
    }
    std::fprintf(stderr, "%s: %s\nusage: %s\nsee --help\n", who.c_str(), reason.c_str(),
                 usage.c_str());
    return kExitUsage;
}

std::string ValuePlaceholder(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // A set of accepted values shows as "TEXT:{low,medium,high,maximum}".
    const size_t open = type.find(":{");
    if (open != std::string::npos && type.back() == '}') {
        // The 3 counts ":{" and "}". For "TEXT:{low,high}", open is 4 and the size 15, so 8
        // characters from index 6 give "low,high", returned as "low|high".
        std::string values = type.substr(open + 2, type.size() - open - 3);
        std::replace(values.begin(), values.end(), ',', '|');
        return values;
    }
    // Without a colon, find gives npos and the whole type name is kept. The generic names below
    // tell a reader nothing, so they give way to the option's own name.
    const std::string base = type.substr(0, type.find(':'));
    if (!base.empty() && base != "TEXT" && base != "INT" && base != "UINT" && base != "FLOAT")
        return base;
    std::string name = option.get_name();
    // "--block-size" loses its first two characters and becomes "BLOCK_SIZE".
    name.erase(0, name.find_first_not_of('-'));
    for (char& c : name)
        c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string UsageLine(const CLI::App& command) {
    if (!command.get_parent())
        return "grelltool [--help] [--version] SUBCOMMAND ...";
    std::string line = "grelltool " + command.get_name();
    // The positionals first, in their order, then the options as declared.
    for (const CLI::Option* option : command.get_options()) {
        if (option->nonpositional())
            continue;
        line += option->get_required() ? " " + option->get_name() : " [" + option->get_name() + "]";
    }
    for (const CLI::Option* option : command.get_options()) {
        if (!option->nonpositional() || option->get_name() == "--help")
            continue;
        std::string word = option->get_name();
        // An expected maximum of 0 marks a flag, which is shown without a value.
        if (option->get_expected_max() != 0)
            word += " " + ValuePlaceholder(*option);
        // The brackets go on before the dots, so an optional repeatable option reads "[--name
        // VALUE]...".
        if (!option->get_required())
            word = "[" + word + "]";
        if (option->get_expected_max() > 1)
            word += "...";
        line += " " + word;
    }
    return line;
}
