#include "tools/grelltool/command_line.h"

#include <cstdio>
#include <string>

#ifndef GRELL_VERSION
#define GRELL_VERSION "unknown"
#endif

namespace {

// --help shows the same synopsis as the usage errors and the manual page.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        return "Usage: " + UsageLine(*app) + "\n";
    }
};

}  // namespace

CommandLine BuildCommandLine() {
    CommandLine result;
    result.app = std::make_unique<CLI::App>(
        "grelltool: inspect, convert and export Grellmoor levels without the window", "grelltool");
    CLI::App& app = *result.app;
    app.formatter(std::make_shared<UsageFormatter>());
    // The subcommand is checked after the parse, so a stray option is named as one.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("grelltool ") + GRELL_VERSION,
                         "Print the version and exit");
    for (const SubcommandRegistration& r : RegisteredSubcommands()) {
        SubcommandEntry entry = r.setup(app);
        if (entry.command && entry.run)
            result.entries.push_back(std::move(entry));
    }
    return result;
}

namespace {

// The innermost subcommand the parse reached, or the app.
const CLI::App* ReachedCommand(const CLI::App& app) {
    const CLI::App* reached = &app;
    while (true) {
        const auto subs = reached->get_subcommands();
        if (subs.empty())
            return reached;
        reached = subs.front();
    }
}

std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The parser's complaint in the words of other command-line tools.
std::string UsageProblem(const CLI::ParseError& e, const CLI::App& app) {
    const std::string what = e.what();
    // An unknown option explains whatever else went wrong (a value it was meant to give, an
    // argument taken for its value), so it is named first.
    const std::vector<std::string> extra = app.remaining(true);
    for (const std::string& arg : extra)
        if (arg.size() > 1 && arg[0] == '-')
            return "unknown option " + arg.substr(0, arg.find('='));
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && !extra.empty())
        return "unexpected argument '" + extra.front() + "'";
    if (dynamic_cast<const CLI::RequiredError*>(&e) && EndsWith(what, " is required"))
        return "missing " + what.substr(0, what.size() - 12);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const size_t colon = what.find(':');
        if (colon != std::string::npos && what.find("missing", colon) != std::string::npos)
            return what.substr(0, colon) + " needs a value";
    }
    return LowerFirst(what);
}

}  // namespace

int RunCommandLine(CommandLine& commandLine, int argc, char** argv) {
    CLI::App& app = *commandLine.app;
    SetUsageContext(&app);

    // The parser would take a mistyped subcommand for a stray argument; name it instead.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (const SubcommandEntry& entry : commandLine.entries)
            known |= entry.command->get_name() == argv[1];
        if (!known)
            return UsageFailure(std::string("unknown subcommand '") + argv[1] + "'");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version print and exit 0; a real error is a usage error, whatever
        // code the parser gives it.
        if (e.get_exit_code() == 0)
            return app.exit(e);
        SetUsageContext(ReachedCommand(app));
        return UsageFailure(UsageProblem(e, app));
    }

    for (const SubcommandEntry& entry : commandLine.entries) {
        if (!entry.command->parsed())
            continue;
        SetUsageContext(entry.command);
        if (const int code = CheckPathArguments(*entry.command); code != 0)
            return code;
        int code = entry.run();
        if (code != kExitSuccess && code != kExitUsage)
            code = kExitFailure;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return SubcommandFailure("cannot write the output");
        return code;
    }
    return UsageFailure("no subcommand given");
}
