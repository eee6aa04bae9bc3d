// squish-run: the command-line front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Commands.h"
#include "app/Driver.h"
#include "app/PlayCommand.h"

namespace {

struct Subcommand {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const Args&);
};

const Subcommand kSubcommands[] = {
    {"play", "play [--size WxH] [--fullscreen] [--data DIR] [--content DIR] [--seed N] [--lang LANG] [--ads on|off]",
     "play in a window (what squish-run does without a command)", CommandPlay},
    {"screenshot", "screenshot --out PNG [--script FILE] [--frames N] [--size WxH] [--data DIR] [--content DIR] [--seed N] [--lang LANG]",
     "render the game after N frames (default 30) to a PNG", CommandScreenshot},
    {"sim", "sim --script FILE [--data-dir DIR] [--content DIR] [--seed N]",
     "run the game headless from a script of JSON lines (see README)", CommandSim},
    {"autoplay", "autoplay [--levels N] [--from LEVEL] [--seed S] [--content DIR]",
     "let the bot play N levels headless; one line per level and a summary", CommandAutoplay},
    {"validate", "validate [DIR]", "check a content folder; prints every problem, exit 1 on any", CommandValidate},
    {"levelgen", "levelgen [--preset N] [--seed S] [--count C] [--content DIR]",
     "build levels from a generator preset and print their JSON", CommandLevelgen},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "squish-run %s\n\nusage: squish-run [--help] [--version] [<command>] [args]   (no command: play)\n\ncommands:\n",
               SQUISH_RUN_VERSION);
  for (const auto& s : kSubcommands) std::fprintf(out, "  %s\n      %s\n", s.usage, s.summary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return CommandPlay({});
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    PrintHelp(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("squish-run %s\n", SQUISH_RUN_VERSION);
    return 0;
  }
  // Options without a command belong to play: `squish-run --size 720x1280`.
  if (argv[1][0] == '-') return CommandPlay(Args(argv + 1, argv + argc));
  Args rest(argv + 2, argv + argc);
  for (const auto& s : kSubcommands)
    if (!std::strcmp(argv[1], s.name)) return s.run(rest);
  std::fprintf(stderr, "squish-run: unknown command '%s'\n\n", argv[1]);
  PrintHelp(stderr);
  return 2;
}
