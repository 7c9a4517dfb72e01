/*
 * Holds the one ShellState; PostQuit only sets fields in it and returns normally.
 */
#include "shell/shell_state.h"

namespace {
ShellState g_shellState;
}

ShellState& GetShellState() {
    return g_shellState;
}
void ResetShellState() {
    g_shellState = ShellState{};
}

void PostQuit(int exitCode) {
    g_shellState.done = true;
    g_shellState.exitCode = exitCode;
}
