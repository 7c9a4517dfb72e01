/*
 * Writes the manual page as roff source and returns it as one string. ManPage puts the fixed
 * sections around two passes over the subcommands, one for the synopsis lines and one for the
 * details. Text from the option table goes through Roff before it is written, after Sentence where
 * it is a description. The literals in ManPage contain roff requests and bypass Roff, so their
 * hyphens are escaped by hand where they belong to option names.
 */
#include <sstream>

#include "tools/grelltool_docs/docs.h"

namespace {

// Text as roff reads it: backslashes doubled, a leading dot or quote made harmless, and
// hyphens of option names kept as hyphens.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line that starts with a dot or a single quote is read as a request; the zero-width \& in
    // front makes it plain text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// Only ASCII a to z is raised, and empty text stays empty instead of becoming a lone full stop.
std::string Sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

void Synopsis(std::ostream& out, const std::string& usage) {
    // "grelltool stats SWP [--detail ...]": the command bold, the rest as it is.
    const size_t second = usage.find(' ', usage.find(' ') + 1);
    // In "grelltool blocks FILE" the second space is at index 16, so "grelltool blocks" is bold
    // and "FILE" follows. With just two words, second is npos and the whole line is bold.
    out << ".B " << Roff(usage.substr(0, second)) << "\n";
    if (second != std::string::npos)
        out << Roff(usage.substr(second + 1)) << "\n";
}

}  // namespace

std::string ManPage(const CommandLine& commandLine) {
    const CLI::App& app = *commandLine.app;
    std::ostringstream out;
    std::string summary = app.get_description();
    // The NAME line writes the tool's name itself, so the 11 characters of the prefix are dropped
    // to avoid naming it twice.
    if (summary.rfind("grelltool: ", 0) == 0)
        summary.erase(0, 11);
    out << ".TH GRELLTOOL 1 \"\" \"GrellView " << GRELL_VERSION << "\" \"User Commands\"\n"
        << ".SH NAME\ngrelltool \\- " << Roff(summary) << "\n"
        << ".SH SYNOPSIS\n";
    Synopsis(out, "grelltool [--help] [--version] SUBCOMMAND ...");
    for (const SubcommandEntry& entry : commandLine.entries) {
        // Without a break, roff would fill the synopses together into one paragraph.
        out << ".br\n";
        Synopsis(out, UsageLine(*entry.command));
    }
    // The dots of .swp, .grf and .pid are harmless here because none of them starts an output
    // line; keep it so when rewording.
    out << ".SH DESCRIPTION\n"
        << "grelltool runs the level code of the GrellView window without the window: it "
           "loads, inspects, converts, renders and exports the levels of Grellmoor from the "
           "command line. A level is named by its .swp texture data file; its .grf block file "
           "and .pid texture index are found from it as the window finds them.\n"
        << ".SH OPTIONS\n"
        << ".TP\n.B \\-\\-help\nPrint the help of the tool or of a subcommand and exit.\n"
        << ".TP\n.B \\-\\-version\nPrint the version and exit.\n"
        << ".SH SUBCOMMANDS\n";
    for (const SubcommandEntry& entry : commandLine.entries) {
        const CLI::App& cmd = *entry.command;
        out << ".SS " << Roff(cmd.get_name()) << "\n"
            << Roff(Sentence(cmd.get_description())) << "\n";
        for (const CLI::Option* o : Positionals(cmd))
            out << ".TP\n.I " << Roff(o->get_name()) << "\n"
                << Roff(Sentence(o->get_description())) << "\n";
        for (const CLI::Option* o : NamedOptions(cmd)) {
            // .BI alternates bold and italic and joins its arguments without a gap, so the space
            // after the name stands inside the first pair of quotes.
            if (TakesValue(*o))
                out << ".TP\n.BI \"" << Roff(o->get_name()) << " \" \""
                    << Roff(ValuePlaceholder(*o)) << "\"\n";
            else
                out << ".TP\n.B " << Roff(o->get_name()) << "\n";
            // No line break yet: the default and "Required." continue the same paragraph, and
            // Sentence has already closed the description with a full stop.
            out << Roff(Sentence(o->get_description()));
            if (!o->get_default_str().empty())
                out << " Default: " << Roff(o->get_default_str()) << ".";
            if (o->get_required())
                out << " Required.";
            out << "\n";
        }
    }
    out << ".SH \"EXIT STATUS\"\n"
        << ".TP\n.B 0\nSuccess (also for \\-\\-help and \\-\\-version).\n"
        << ".TP\n.B 1\nThe work failed: a file could not be read, loaded or written (for "
           "check: the level has problems). One line on standard error says why.\n"
        << ".TP\n.B 2\nThe command line was wrong: an unknown subcommand or option, a missing "
           "or bad argument. The message is followed by the subcommand's usage line.\n"
        << ".SH \"SEE ALSO\"\n.BR grellview (1)\n";
    return out.str();
}
