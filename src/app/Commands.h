#pragma once
// The subcommands of squish-run. Each takes the arguments after its name and returns the exit code.
#include <string>
#include <vector>

using Args = std::vector<std::string>;

// Checks a content folder (default: the shipped assets) and prints every problem found.
int CommandValidate(const Args& args);
// Builds levels from a generator preset and a seed and prints their JSON.
int CommandLevelgen(const Args& args);
