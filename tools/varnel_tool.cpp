// tools/varnel_tool.cpp: the developer tool; each subcommand lives in its own tools/tool_*.cpp.
#include "tool.h"

#include <cstdio>
#include <cstring>

#include "protocol/uci.h"

namespace {

struct Entry {
    const char* name;
    const char* usage;
    ToolMain run;
};

constexpr int MaxCommands = 32;
// This table and its count are zeroed before any constructor runs, so static ToolCommand objects
// in other files can register in any order.
Entry Commands[MaxCommands];
int CommandCount = 0;

}  // namespace

ToolCommand::ToolCommand(const char* name, const char* usage, ToolMain run) {
    if (CommandCount < MaxCommands) Commands[CommandCount++] = {name, usage, run};
}

// Returns 2, main's own status for a bad command line, so a handler can print its usage and fail
// in one return.
int tool_usage(const char* name) {
    for (int i = 0; i < CommandCount; ++i) {
        if (std::strcmp(Commands[i].name, name) == 0) std::fprintf(stderr, "usage: varnel-tool %s\n", Commands[i].usage);
    }
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: varnel-tool COMMAND [ARGS...]\ncommands:\n");
        for (int i = 0; i < CommandCount; ++i) std::fprintf(stderr, "  %s\n", Commands[i].usage);
        return 2;
    }
    for (int i = 0; i < CommandCount; ++i) {
        if (std::strcmp(Commands[i].name, argv[1]) == 0) {
            // Reached only after a name matches, so the usage and unknown-command paths skip it.
            engine_init();
            // The handler gets only what follows its name: for "perft 3", args[0] is "3".
            return Commands[i].run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "varnel-tool: unknown command \"%s\"\n", argv[1]);
    return 2;
}
