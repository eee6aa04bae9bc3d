#pragma once
// The options the squish-run commands share, parsed one way for all of them: the same names, the
// same checks and one-line messages ("squish-run sim: --seed 'x' is not a whole number").
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/PlayCommand.h"

struct CommandOptions {
  PlayOptions play;        // --size, --fullscreen, --content, --seed, --data, --lang, --ads, --render-scale,
                           // --reduced-motion
  bool dataGiven = false;  // --data was given
  std::string script;      // --script
  std::string out;         // --out
  std::string record;      // --record: play writes its session here as a recording
  int frames = -1;         // --frames
  int animate = 0;         // --animate: frames of 1/60 s to record after the script (0: a still)
  int every = 4;           // --every: one picture of the animation per this many frames
  int levels = 3;          // --levels
  int from = 1;            // --from, counted from 1 as the game's caption counts levels
};

// The default of autoplay's --levels, for its help.
inline constexpr int DEFAULT_AUTOPLAY_LEVELS = 3;
// The default of levelgen's --tries: drafts proved for one place of the list before giving up.
inline constexpr int DEFAULT_LEVELGEN_TRIES = 300;

// Reads args into out. allowed: the option names the command takes (--data-dir is read as
// --data). False with a one-line message naming the command and the option.
bool ParseCommandOptions(const char* command, const Args& args, const std::vector<std::string>& allowed,
                         CommandOptions& out, std::string& error);
