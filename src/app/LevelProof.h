#pragma once
// Proof that levels are worth playing: every level played headless by the player model, by the
// flawless bot, by the bot with two deliberate wall hits, by an idle player who only starts the
// run and by two who swipe to an extreme shape once and hold it, and the rules of rules.json
// checked on the results, level by level, over runs of levels and world by world.
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "level/ContentReader.h"
#include "platform/core/Math.h"
#include "runners/PlayerModel.h"
#include "scene/Game.h"

struct Obstacle;

struct LevelRules {
  static constexpr const char* FILE = "rules.json";
  PlayerModel::Limits player;
  int twoHitsMissFromLevel = 4;    // level number, from 1
  int idleFallsFromLevel = 6;
  int idleFallsPerTenLevels = 7;
  float shortestWindow = 0.35f;    // seconds, anywhere
  float shortestEarlyWindow = 0.45f;
  int earlyLevelsBefore = 20;      // levels before this one keep the early window
  // The rules below are off where a rules file leaves them out (one written before them).
  // From this level on, a shape held from the start misses the bait on at least holdMissBaitShare
  // of the bait levels (each shape on its own), and the tall one falls on every level with rails.
  std::optional<int> holdFromLevel;
  std::optional<float> holdMissBaitShare;
  // Each world's median reaction window is shorter than the one before; the last world's at most
  // lastWorldMedianWindow.
  bool worldWindowsFall = false;
  std::optional<float> lastWorldMedianWindow;
  // A wall kind's first appearance in the list leaves at least this long to react.
  std::optional<float> newWallWindow;
};

// Reads folder/rules.json; false with the problems (file, JSON path, message).
bool LoadLevelRules(const std::string& folder, LevelRules& out, std::vector<ContentProblem>& problems);

// HOLD_WIDE and HOLD_TALL: one swipe to the widest (or tallest) shape as the run starts, and the
// shape held from then on without another touch.
enum class Play { PLAYER, FLAWLESS, TWO_HITS, IDLE, HOLD_WIDE, HOLD_TALL };

struct PlayResult {
  // STUCK: no way on (see StallWatch), or out of time.
  enum class Outcome { FINISHED, FELL, STUCK };
  Outcome outcome = Outcome::STUCK;
  int hits = 0;
  bool bait = false;
  double seconds = 0.0;
  int block = -1;  // where the run ended
  bool finished() const { return outcome == Outcome::FINISHED; }
};

// Tells a run that gets nowhere any more: the character has stayed within DISTANCE of one spot
// for SECONDS. A bounce carries it further back than that and a fall further down, so only a
// character held fast stalls.
class StallWatch {
 public:
  static constexpr double SECONDS = 3.0;
  static constexpr float DISTANCE = 1.0f;
  // One look at the character; true once it has stalled.
  bool Stalled(double now, const Vec3& at);

 private:
  Vec3 anchor_{0.0f};
  double since_ = -1.0;
};

// The time a player has to react to one gate of a level.
struct ReactionWindow {
  double seconds = 0.0;
  int block = -1;
  std::string what;               // "wall SLOT", "rails"
  const Obstacle* wall = nullptr;  // the wall's kind; none for rails
};

struct LevelPlays {
  bool baitLevel = false;
  bool hasRails = false;
  bool twoHitsPlayed = false;  // a bait level from twoHitsMissFromLevel on
  PlayResult player, flawless, twoHits, idle, holdWide, holdTall;
  // Every gate of the flawless run that asks for a new shape, in running order.
  std::vector<ReactionWindow> windows;
  // The shortest of them; nullptr when no gate asks for a squeeze.
  const ReactionWindow* Shortest() const;
};

// Plays level `index` (from 0) of the loaded content one way. With `windows`, also measures the
// reaction window of every gate of the run that asks for a new shape.
PlayResult PlayLevel(const std::shared_ptr<Game::LoadedContent>& content, int index, Play play,
                     const LevelRules& rules, std::vector<ReactionWindow>* windows = nullptr);

// Plays every level six ways, prints the table, the worlds and the summary to out and returns the
// broken rules, each as "levels[i]: level N: ..." (the caller adds the file).
std::vector<std::string> ProveLevels(const std::shared_ptr<Game::LoadedContent>& content, const LevelRules& rules,
                                     std::ostream& out);

// Whether level `index` of the content could stand as level `number` (from 1) of a list whose
// levels before it use the wall kinds `wallsBefore` (obstacle indices): the rules it breaks there
// on its own, each as one line; empty when it keeps them. A rule over many levels asks the most
// of this one (the idle player fails, each held shape misses the bait). Stops at the first play
// that breaks one, so a poor candidate costs little.
std::vector<std::string> ProveLevelAt(const std::shared_ptr<Game::LoadedContent>& content, int index, int number,
                                      const std::set<int>& wallsBefore, const LevelRules& rules);
