#pragma once
// Proof that levels are worth playing: every level played headless by the player model, by the
// flawless bot, by the bot with two deliberate wall hits and by an idle player who only starts
// the run, and the rules of rules.json checked on the results.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "level/ContentReader.h"
#include "runners/PlayerModel.h"
#include "scene/Game.h"

struct LevelRules {
  static constexpr const char* FILE = "rules.json";
  PlayerModel::Limits player;
  int twoHitsMissFromLevel = 4;    // level number, from 1
  int idleFallsFromLevel = 6;
  int idleFallsPerTenLevels = 7;
  float shortestWindow = 0.35f;    // seconds, anywhere
  float shortestEarlyWindow = 0.45f;
  int earlyLevelsBefore = 20;      // levels before this one keep the early window
};

// Reads folder/rules.json; false with the problems (file, JSON path, message).
bool LoadLevelRules(const std::string& folder, LevelRules& out, std::vector<ContentProblem>& problems);

enum class Play { PLAYER, FLAWLESS, TWO_HITS, IDLE };

struct PlayResult {
  enum class Outcome { FINISHED, FELL, TIMEOUT };
  Outcome outcome = Outcome::TIMEOUT;
  int hits = 0;
  bool bait = false;
  double seconds = 0.0;
  int block = -1;  // where the run ended
  bool finished() const { return outcome == Outcome::FINISHED; }
};

// The time a player has to react to one gate of a level.
struct ReactionWindow {
  double seconds = 0.0;
  int block = -1;
  std::string what;  // "wall SLOT", "rails"
};

struct LevelPlays {
  bool baitLevel = false;
  PlayResult player, flawless, twoHits, idle;
  bool hasWindow = false;  // false when no gate asks for a squeeze
  ReactionWindow shortest;
};

// Plays level `index` (from 0) of the loaded content one way. With `window`, also measures the
// shortest reaction window of the run.
PlayResult PlayLevel(const std::shared_ptr<Game::LoadedContent>& content, int index, Play play,
                     const LevelRules& rules, bool* hasWindow = nullptr, ReactionWindow* window = nullptr);

// Plays every level four ways, prints the table to out and returns the broken rules, each as
// "levels[i]: level N: ..." (the caller adds the file).
std::vector<std::string> ProveLevels(const std::shared_ptr<Game::LoadedContent>& content, const LevelRules& rules,
                                     std::ostream& out);
