// tools/tool.h: varnel-tool subcommands register themselves here, one source file each.
#pragma once

#include <string>
#include <vector>

// A subcommand gets its arguments after the subcommand word and returns the exit status.
using ToolMain = int (*)(const std::vector<std::string>& args);

struct ToolCommand {
    ToolCommand(const char* name, const char* usage, ToolMain run);
};

// Prints the usage line of a subcommand to standard error and returns 2.
int tool_usage(const char* name);
