/*
 * Splits a command's CLI11 options into positional and named ones, and reads an option's value
 * choices from its placeholder text.
 */
#include <sstream>

#include "tools/grelltool_docs/docs.h"

std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
    return command.get_options([](const CLI::Option* o) { return !o->nonpositional(); });
}

// An option with both a positional and a dashed name counts as named, so the two lists never
// overlap.
std::vector<const CLI::Option*> NamedOptions(const CLI::App& command) {
    return command.get_options(
        [](const CLI::Option* o) { return o->nonpositional() && o->get_name() != "--help"; });
}

bool TakesValue(const CLI::Option& option) {
    return option.get_expected_max() != 0;
}

std::vector<std::string> AcceptedValues(const CLI::Option& option) {
    const std::string placeholder = ValuePlaceholder(option);
    // Without a bar there is no list of choices, so even a one-word placeholder gives an empty
    // result.
    if (placeholder.find('|') == std::string::npos)
        return {};
    std::vector<std::string> values;
    std::istringstream in(placeholder);
    // "a|b" yields "a" and "b"; a trailing bar adds no empty value.
    for (std::string v; std::getline(in, v, '|');)
        values.push_back(v);
    return values;
}
