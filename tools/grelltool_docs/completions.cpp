/*
 * Turns the parsed option table into two shell scripts, each returned as one string. Both builders
 * walk the subcommand entries and ask the same questions of each option: does it take a value,
 * does it list accepted values, does it name a path. Accepted values win over a path in both. The
 * bash script carries its own path helper and matches on the previous word, while the zsh script
 * hands option specs to _arguments. Text passes through two languages here, so the escapes serve
 * C++ first and the shell second.
 */
#include <cctype>
#include <sstream>

#include "tools/grelltool_docs/docs.h"

namespace {

std::string Join(const std::vector<std::string>& words, const char* between = " ") {
    // The separator depends on what has been gathered so far, so empty words at the front add
    // none.
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : between) + w;
    return out;
}

std::vector<std::string> SubcommandNames(const CommandLine& commandLine) {
    std::vector<std::string> names;
    for (const SubcommandEntry& entry : commandLine.entries)
        names.push_back(entry.command->get_name());
    return names;
}

// The bash words that complete a value naming a path (the helper defined in the script).
std::string BashPathCompletion(const CLI::Option& option) {
    const std::optional<PathArgument> path = PathArgumentOf(option);
    if (!path)
        return "";
    // The -d and -f given here are read by the _grelltool_paths function that BashCompletion
    // writes into the script; the two must change together.
    if (path->folder)
        return "_grelltool_paths -d";
    // The explicit empty pattern leads the script's helper to its last branch, which offers files
    // of every extension.
    if (path->extension.empty())
        return "_grelltool_paths -f ''";
    // The game's files come from Windows, in either case: "swp" matches as [sS][wW][pP].
    std::string pattern;
    // substr(1) drops the dot. ".3ds" gives "3[dD][sS]": a digit is the same in both cases and
    // stays as it is.
    for (char c : path->extension.substr(1)) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        pattern += lower == upper ? std::string(1, c) : std::string{'[', lower, upper, ']'};
    }
    // The single quotes keep bash from expanding the brackets as a glob before the helper receives
    // them.
    return "_grelltool_paths -f '" + pattern + "'";
}

// Text inside single quotes for zsh, and inside an _arguments description (where brackets
// and colons end the field).
std::string ZshQuoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: "level's" becomes "level'\''s".
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

std::string ZshAction(const CLI::Option& option) {
    const std::vector<std::string> values = AcceptedValues(option);
    if (!values.empty())
        return "(" + Join(values) + ")";
    const std::optional<PathArgument> path = PathArgumentOf(option);
    // To _arguments an action of one space means that a value is required but there are no matches
    // to offer; its message is still shown.
    if (!path)
        return " ";
    if (path->folder)
        return "_files -/";
    // (#i) ignores case in what follows it, and (-.) keeps regular files, including links to them.
    if (!path->extension.empty())
        return "_files -g \"*.(#i)" + path->extension.substr(1) + "(-.)\"";
    return "_files";
}

}  // namespace

std::string BashCompletion(const CommandLine& commandLine) {
    const std::vector<std::string> names = SubcommandNames(commandLine);
    std::ostringstream out;
    // The helper takes cur from its caller, since bash functions see the locals of the function
    // that called them. IFS is a newline so that names with spaces stay whole. The loop in
    // _grelltool stops before the word being completed, so a subcommand still being typed leaves
    // sub empty and the subcommand names are offered.
    out << "# bash completion for grelltool (written from its option table)\n"
        << "\n"
        << "# Files (with the extension given, and folders to walk into) or folders.\n"
        << "_grelltool_paths() {\n"
        << "    local IFS=$'\\n'\n"
        << "    compopt -o filenames 2>/dev/null\n"
        << "    if [[ $1 == -d ]]; then\n"
        << "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        << "    elif [[ -n $2 ]]; then\n"
        << "        COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X \"!*.$2\" -- \"$cur\"))\n"
        << "    else\n"
        << "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        << "    fi\n"
        << "}\n"
        << "\n"
        << "_grelltool() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "    local sub=\"\" i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in\n"
        << "        " << Join(names, "|") << ") sub=${COMP_WORDS[i]}; break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    case $sub in\n"
        << "    \"\")\n"
        << "        COMPREPLY=($(compgen -W \"--help --version " << Join(names)
        << "\" -- \"$cur\"))\n"
        << "        ;;\n";
    for (const SubcommandEntry& entry : commandLine.entries) {
        const CLI::App& cmd = *entry.command;
        // NamedOptions leaves --help out, so it is put back by hand.
        std::vector<std::string> optionNames = {"--help"};
        out << "    " << cmd.get_name() << ")\n"
            << "        case $prev in\n";
        for (const CLI::Option* o : NamedOptions(cmd)) {
            optionNames.push_back(o->get_name());
            // A flag gets no case on $prev: the word after it is not its value and completes like
            // any other.
            if (!TakesValue(*o))
                continue;
            const std::vector<std::string> values = AcceptedValues(*o);
            std::string action = BashPathCompletion(*o);
            if (!values.empty())
                action = "COMPREPLY=($(compgen -W \"" + Join(values) + "\" -- \"$cur\"))";
            if (action.empty())
                action = "COMPREPLY=()";  // a value to type, nothing to offer
            // The return keeps the option names and positionals further down from replacing the
            // value's completions.
            out << "        " << o->get_name() << ") " << action << "; return ;;\n";
        }
        out << "        esac\n"
            << "        if [[ $cur == -* ]]; then\n"
            << "            COMPREPLY=($(compgen -W \"" << Join(optionNames) << "\" -- \"$cur\"))\n"
            << "            return\n"
            << "        fi\n";
        // Positionals complete as paths when they name one (all of grelltool's do).
        std::string positional;
        // The first positional that names a path decides the completion for every positional of
        // the subcommand, because the script does not count which one is being typed.
        for (const CLI::Option* o : Positionals(cmd))
            if (positional.empty())
                positional = BashPathCompletion(*o);
        out << "        " << (positional.empty() ? "COMPREPLY=()" : positional) << "\n"
            << "        ;;\n";
    }
    out << "    esac\n"
        << "}\n"
        << "complete -F _grelltool grelltool\n";
    return out.str();
}

std::string ZshCompletion(const CommandLine& commandLine) {
    std::ostringstream out;
    // The double colon in '*:: :->args' narrows the words to the normal arguments, so $line[1] is
    // the subcommand and the inner _arguments sees that subcommand as its command word.
    out << "#compdef grelltool\n"
        << "# zsh completion for grelltool (written from its option table)\n"
        << "\n"
        << "_grelltool() {\n"
        << "    local curcontext=\"$curcontext\" state line\n"
        << "    typeset -A opt_args\n"
        << "    _arguments -C \\\n"
        << "        '(- *)--help[print the help and exit]' \\\n"
        << "        '(- *)--version[print the version and exit]' \\\n"
        << "        '1: :->subcommand' \\\n"
        << "        '*:: :->args'\n"
        << "    case $state in\n"
        << "    subcommand)\n"
        << "        local -a subcommands\n"
        << "        subcommands=(\n";
    // _describe splits each item at the first unescaped colon, so the one after the name is
    // written plainly and those in the description are escaped.
    for (const SubcommandEntry& entry : commandLine.entries)
        out << "            '" << entry.command->get_name() << ":"
            << ZshQuoted(entry.command->get_description()) << "'\n";
    out << "        )\n"
        << "        _describe -t subcommands 'grelltool subcommand' subcommands\n"
        << "        ;;\n"
        << "    args)\n"
        << "        case $line[1] in\n";
    for (const SubcommandEntry& entry : commandLine.entries) {
        const CLI::App& cmd = *entry.command;
        // Each later spec begins with its own backslash and line break, so the last one ends clean
        // however many options follow. The "(- *)" stops offering anything else once --help is
        // given.
        out << "        " << cmd.get_name() << ")\n"
            << "            _arguments \\\n"
            << "                '(- *)--help[print the help and exit]'";
        for (const CLI::Option* o : NamedOptions(cmd)) {
            // A leading "*" lets zsh offer the option again after it has been used once.
            const bool repeatable = o->get_expected_max() > 1;
            out << " \\\n                '" << (repeatable ? "*" : "") << o->get_name() << "["
                << ZshQuoted(o->get_description()) << "]";
            // The spec reads name[description]:placeholder:action, for example
            // --out[...]:FILE.png:_files -g "*.(#i)png(-.)". The double quotes inside the action
            // are possible because the whole spec stands in single quotes.
            if (TakesValue(*o))
                out << ":" << ZshQuoted(ValuePlaceholder(*o)) << ":" << ZshAction(*o);
            out << "'";
        }
        for (const CLI::Option* o : Positionals(cmd))
            out << " \\\n                ':" << ZshQuoted(o->get_name()) << ":" << ZshAction(*o)
                << "'";
        out << "\n"
            << "            ;;\n";
    }
    out << "        esac\n"
        << "        ;;\n"
        << "    esac\n"
        << "}\n"
        << "\n"
        << "_grelltool \"$@\"\n";
    // The script's last line calls the function because an autoloaded file is run as the
    // function's body on first use; without the call the first completion would only define it.
    return out.str();
}
