// squish-run: the command-line front end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/Driver.h"
#include "app/Options.h"
#include "app/PlayCommand.h"
#include "app/Replay.h"

namespace {

// Turns a command line into one call of a command function, driven by a table. Each row of the
// table holds a command's name, its help texts and the function to run; main finds the row by
// name, and the two help printers read the same rows, so what is listed and what can be run stay
// together. The first argument decides the path: general help or version, options that belong to
// play, or a command's name. The chosen function gets the remaining arguments unparsed, and its
// result becomes the exit code.
struct OptionHelp {
  const char* option;
  const char* help;
};

struct Subcommand {
  const char* name;
  // Begins with the command's own name but without "squish-run", since the two help printers put
  // different text in front of it.
  const char* usage;
  const char* summary;
  std::vector<OptionHelp> options;
  // Gets the arguments after the command's name and returns the process's exit code. main calls it
  // without a null check, so every row needs one.
  int (*run)(const Args&);
};

// One line per option; the same option means the same thing in every command.
const OptionHelp kContent = {"--content DIR", "the content folder (default: the shipped assets)"};
const OptionHelp kSeed = {"--seed N", "the seed of the game's randomness (default 1)"};
// The default in this text is only words: changing the value a command really uses does not change
// it here.
const OptionHelp kSize = {"--size WxH", "the window or picture in pixels (default 540x960)"};
const OptionHelp kReducedMotion = {"--reduced-motion", "less motion: no shaking or flashing, gentler bursts"};
const OptionHelp kLang = {"--lang LANG",
                          "the language of the texts: de, en, es, fr, id, it, ja, ko, nl, pl, pt-BR, ru, tr, zh-Hans "
                          "(default: the system's)"};

// Built from the constant, so the help follows it. The table keeps only a pointer into this
// string, so the string has to be defined above the table, in this same file, and stay unmodified:
// objects here are initialised from top to bottom.
const std::string kAutoplayLevels =
    "how many levels to play (default " + std::to_string(DEFAULT_AUTOPLAY_LEVELS) + ")";
const std::string kLevelgenTries =
    "with --for: drafts to prove per level before giving up (default " + std::to_string(DEFAULT_LEVELGEN_TRIES) + ")";

// The order of the rows is the order in the general help. The row named "play" must stay, because
// main looks it up by that name when the options come without a command.
const Subcommand kSubcommands[] = {
    {"play", "play [--size WxH] [--fullscreen] [--data DIR] [--content DIR] [--seed N] [--lang LANG] [--ads on|off] [--render-scale auto|S] [--reduced-motion] [--record FILE]",
     "play in a window (what squish-run does without a command); left mouse button only, closing it quits",
     {kSize,
      {"--fullscreen", "fill the screen"},
      {"--data DIR", "saved progress in DIR (default $XDG_DATA_HOME/squish-run, else ~/.local/share/squish-run)"},
      kContent,
      kSeed,
      kLang,
      {"--ads on|off", "off: no adverts load (default on)"},
      {"--render-scale auto|S", "the 3D scene at a share S (0.5 to 1) of the window's resolution; auto (the default): the renderer picks it from its frame times"},
      kReducedMotion,
      {"--record FILE", "write the session to FILE as a recording (squish-run replay FILE plays it back), complete when the window closes"}},
     CommandPlay},
    {"screenshot",
     "screenshot --out PNG [--script FILE] [--frames N] [--animate N [--every K]] [--size WxH] [--data DIR] [--content DIR] "
     "[--seed N] [--lang LANG] [--render-scale S] [--reduced-motion]",
     "render the game to a PNG, after a driver script or after N frames",
     {{"--out PNG", "the picture to write (required)"},
      {"--script FILE", "run this driver script first (see README)"},
      {"--frames N", "without a script: frames of 1/60 s to run first (default 30)"},
      {"--animate N", "an animated PNG instead: N more frames of 1/60 s after that, the bot playing on if it plays"},
      {"--every K", "with --animate: one picture every K frames (default 4: 15 a second)"},
      kSize,
      {"--data DIR", "saved progress in DIR (default: a fresh folder of the run, removed at its end)"},
      kContent,
      kSeed,
      kLang,
      {"--render-scale S", "the 3D scene at a share S (0.5 to 1) of the picture's resolution (default 1)"},
      kReducedMotion},
     CommandScreenshot},
    {"sim", "sim --script FILE [--data DIR] [--content DIR] [--seed N]",
     "run the game headless from a driver script of JSON lines (see README)",
     {{"--script FILE", "the driver script (required)"},
      {"--data DIR", "saved progress in DIR (default: a fresh folder of the run, removed at its end)"},
      kContent,
      kSeed},
     CommandSim},
    {"replay", "replay FILE [--content DIR]",
     "play a recording headless and check its digests; exit 0 when all match, 1 at the first that differs, 2 when it cannot be replayed",
     {{"FILE", "the recording: a driver script made by play --record or by the page"},
      {"--content DIR", "the content folder it was played on (default: the shipped assets)"}},
     CommandReplay},
    {"autoplay", "autoplay [--levels N] [--from LEVEL] [--seed N] [--content DIR] [--data DIR]",
     "let the bot play levels headless; one line per level and a summary, exit 1 unless all are finished",
     {{"--levels N", kAutoplayLevels.c_str()},
      {"--from LEVEL", "the first level, counted from 1 as the game shows it (default 1)"},
      kSeed,
      kContent,
      {"--data DIR", "saved progress in DIR (default: a fresh folder of the run, removed at its end)"}},
     CommandAutoplay},
    {"validate", "validate [DIR]", "check a content folder and play every level against its rules; exit 1 on any problem",
     {{"DIR", "the content folder (default: the shipped assets)"}},
     CommandValidate},
    {"levelgen", "levelgen [--preset N] [--for LEVEL] [--seed N] [--count C] [--tries T] [--content DIR]",
     "build levels from a generator preset and print their JSON",
     {{"--preset N", "the generator preset by number from 0, or by name (default 0; with --for, the one for the place)"},
      {"--for LEVEL", "a level for this place in the list (from 1), played against rules.json until a draft keeps them"},
      {"--seed N", "the generator's seed (default 1); the same preset and seed give the same levels"},
      {"--count C", "how many levels, 1 to 1000 (default 1); with --for, for the places from LEVEL on"},
      {"--tries T", kLevelgenTries.c_str()},
      kContent},
     CommandLevelgen},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "squish-run %s\n\nusage: squish-run [--help] [--version] [<command>] [args]   (no command: play)\n\ncommands:\n",
               SQUISH_RUN_VERSION);
  for (const auto& s : kSubcommands) std::fprintf(out, "  %s\n      %s\n", s.usage, s.summary);
  std::fprintf(out, "\nsquish-run <command> --help shows a command's options.\n");
}

// Aligns the help texts in one column, as wide as the longest option of this command. For autoplay
// that is "--content DIR" with 13 characters, so "--seed N" with 8 is padded by 5 before the two
// spaces of the gap.
void PrintCommandHelp(const Subcommand& s) {
  std::printf("usage: squish-run %s\n%s\n", s.usage, s.summary);
  if (s.options.empty()) return;
  size_t width = 0;
  for (const auto& o : s.options) width = std::max(width, std::strlen(o.option));
  std::printf("\n");
  bool data = false;
  for (const auto& o : s.options) {
    // The * takes its width from an int argument, hence the cast from size_t.
    std::printf("  %-*s  %s\n", int(width), o.option, o.help);
    // Compares the whole text, placeholder included: a row spelled other than "--data DIR" would
    // not bring up the note on the other name.
    data = data || !std::strcmp(o.option, "--data DIR");
  }
  if (data) std::printf("\n--data-dir DIR is another name for --data DIR.\n");
}

// Looks at every argument, whatever its position, so a value that happens to be "-h" also counts:
// `play --record -h` prints play's help.
bool AsksForHelp(const Args& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return CommandPlay({});
  // Has to come before the test for a leading dash, which would otherwise hand "--help" and "-h"
  // to play and show only that command's options. The bare word "help" works only here, as the
  // first argument.
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    PrintHelp(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("squish-run %s\n", SQUISH_RUN_VERSION);
    return 0;
  }
  // Options without a command belong to play: `squish-run --size 720x1280`.
  bool implicitPlay = argv[1][0] == '-';
  const char* name = implicitPlay ? "play" : argv[1];
  // Without a command, argv[1] is itself an option and must be kept: `--size 720x1280` passes both
  // words on. With one, `sim --script FILE` starts at argv[2]. A command alone gives an empty
  // range, as argv + 2 is then argv + argc.
  Args rest(argv + (implicitPlay ? 1 : 2), argv + argc);
  for (const auto& s : kSubcommands) {
    // strcmp gives 0 for equal texts, so any other result means this row is not the one.
    if (std::strcmp(name, s.name)) continue;
    // Asked before the command runs, so a request for help starts no game and writes no file, even
    // among other options.
    if (AsksForHelp(rest)) {
      PrintCommandHelp(s);
      return 0;
    }
    return s.run(rest);
  }
  // Reached when no row matches, an empty first argument included. The message goes to stderr,
  // which keeps it out of output that a script captures from stdout.
  std::fprintf(stderr, "squish-run: unknown command '%s' (squish-run --help lists the commands)\n", argv[1]);
  return 2;
}
