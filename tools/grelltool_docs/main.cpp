// grelltool_docs DIR: writes grelltool's manual page (grelltool.1) and its bash ("grelltool")
// and zsh ("_grelltool") completions into DIR, from the tool's own option table. The build
// runs it; `cmake --install` puts the files where man, bash and zsh look for them.
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "tools/grelltool_docs/docs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: grelltool_docs DIR\n");
        return 2;
    }
    const CommandLine commandLine = BuildCommandLine();
    const std::string dir = argv[1];
    const std::pair<const char*, std::string> files[] = {
        {"grelltool.1", ManPage(commandLine)},
        {"grelltool", BashCompletion(commandLine)},
        {"_grelltool", ZshCompletion(commandLine)},
    };
    for (const auto& [name, text] : files) {
        std::string error;
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        if (!WriteFileAtomically(dir + "/" + name, bytes, &error)) {
            std::fprintf(stderr, "grelltool_docs: cannot write %s/%s: %s\n", dir.c_str(), name,
                         error.c_str());
            return 1;
        }
    }
    return 0;
}
