// squish-run: the command-line front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Commands.h"

namespace {

struct Subcommand {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const Args&);
};

const Subcommand kSubcommands[] = {
    {"validate", "validate [DIR]", "check a content folder; prints every problem, exit 1 on any", CommandValidate},
    {"levelgen", "levelgen [--preset N] [--seed S] [--count C] [--content DIR]",
     "build levels from a generator preset and print their JSON", CommandLevelgen},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "squish-run %s\n\nusage: squish-run [--help] [--version] <command> [args]\n\ncommands:\n",
               SQUISH_RUN_VERSION);
  for (const auto& s : kSubcommands) std::fprintf(out, "  %-60s %s\n", s.usage, s.summary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    PrintHelp(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("squish-run %s\n", SQUISH_RUN_VERSION);
    return 0;
  }
  Args rest(argv + 2, argv + argc);
  for (const auto& s : kSubcommands)
    if (!std::strcmp(argv[1], s.name)) return s.run(rest);
  std::fprintf(stderr, "squish-run: unknown command '%s'\n\n", argv[1]);
  PrintHelp(stderr);
  return 2;
}
