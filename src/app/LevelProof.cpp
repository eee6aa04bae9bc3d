/*
 * Judges levels by playing each one headlessly with several kinds of player and holding the
 * results against limits read from rules.json. Each play launches its own game over the same
 * loaded content and records the outcome, wall hits, bait and, when asked, the tightest reaction
 * window. ProveLevels gathers those plays first, then prints a table, checks the rules, prints a
 * summary and returns one message per broken rule. Time is counted in simulated frames, so the
 * speed of the machine does not matter.
 */
#include "app/LevelProof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include "app/Driver.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "level/Obstacle.h"
#include "platform/render/Camera.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/core/SceneObject.h"
#include "runners/AutoPilot.h"
#include "runners/CameraController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "level/SharedNumbers.h"

// ---- rules.json ---------------------------------------------------------------------------------

bool LoadLevelRules(const std::string& folder, LevelRules& out, std::vector<ContentProblem>& problems) {
  std::string file = folder + "/" + LevelRules::FILE;
  // The list may already hold problems from other files, so only growth past this size counts as a
  // failure here.
  size_t before = problems.size();
  ContentReader r(file, problems);
  std::ifstream in(file);
  if (!in) {
    r.Fail("", "missing or unreadable; a content folder holds rules.json, the level rules squish-run validate checks");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  ContentReader::Json root;
  if (!r.Parse(text.str(), root) || !r.IsObject(root, "")) return false;
  r.OnlyKeys(root, "", {"playerModel", "twoHitsMissFromLevel", "idleFallsFromLevel", "idleFallsPerTenLevels",
                        "shortestWindow", "shortestEarlyWindow", "earlyLevelsBefore"});
  // Values go into a local copy, and out is assigned only when nothing new was reported, so a
  // failed load leaves the caller's rules as they were.
  LevelRules rules;
  if (const ContentReader::Json* p = r.Member(root, "", "playerModel", true)) {
    if (r.IsObject(*p, "playerModel")) {
      const std::string at = "playerModel";
      r.OnlyKeys(*p, at, {"reaction", "strokePixels", "strokeTime", "strokeError", "sightDistance", "seed"});
      r.Float(*p, at, "reaction", rules.player.reaction, 0.0f, 5.0f);
      r.Float(*p, at, "strokePixels", rules.player.strokePixels, 1.0f, 10000.0f);
      r.Float(*p, at, "strokeTime", rules.player.strokeTime, 0.02f, 5.0f);
      r.Float(*p, at, "strokeError", rules.player.strokeError, 0.0f, 0.9f);
      r.Float(*p, at, "sightDistance", rules.player.sightDistance, 1.0f, 1000.0f);
      // Read as an int with a lower bound of 0, so that a negative seed is a problem instead of
      // wrapping to a huge unsigned value.
      int seed = 1;
      r.Int(*p, at, "seed", seed, 0, std::numeric_limits<int>::max());
      rules.player.seed = uint64_t(seed);
    }
  }
  r.Int(root, "", "twoHitsMissFromLevel", rules.twoHitsMissFromLevel, 1, 100000);
  r.Int(root, "", "idleFallsFromLevel", rules.idleFallsFromLevel, 1, 100000);
  r.Int(root, "", "idleFallsPerTenLevels", rules.idleFallsPerTenLevels, 0, 10);
  r.Float(root, "", "shortestWindow", rules.shortestWindow, 0.0f, 10.0f);
  r.Float(root, "", "shortestEarlyWindow", rules.shortestEarlyWindow, 0.0f, 10.0f);
  r.Int(root, "", "earlyLevelsBefore", rules.earlyLevelsBefore, 1, 100000);
  if (problems.size() != before) return false;
  out = rules;
  return true;
}

// ---- one play -----------------------------------------------------------------------------------

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int MAX_FRAMES = 60 * 120;  // two simulated minutes: far longer than any level
constexpr int AFTER_FINISH = 120;    // frames watched after the finish
constexpr float BOT_DRAG = 80.0f;     // the autopilot's quick finger, pixels per frame


// The width that hits a wall hardest, if any hits it at all.
std::optional<float> WrongWidth(const Obstacle& wall) {
  // Tries 31 widths from 0.25 to 1.75 in steps of 0.05 and keeps the one with the lowest
  // clearance; on a tie the narrower width stays.
  float worst = 1e9f, width = 1.0f;
  for (int k = 0; k <= 30; ++k) {
    float w = 0.25f + 0.05f * float(k);
    float c = AutoPilot::Clearance(wall, w);
    if (c < worst) {
      worst = c;
      width = w;
    }
  }
  // A graze is not enough for a deliberate hit: a worst clearance of -0.05 gives no width, while
  // -0.3 gives one.
  if (worst > -0.1f) return std::nullopt;
  return width;
}

// The bot that hits the first walls it can on purpose, once each, until it has two hits.
struct Stumbler {
  int hits = 0;
  // Where the last wall hit on purpose stood; the huge starting value matches no real wall.
  Vec3 doneWall{1e9f};
  // Set once Drag takes over the finger and kept across frames until Hit clears it, so a hit with
  // no stumble under way is not counted.
  bool overriding = false;

  // The drag to send instead of the autopilot's, if this frame is one of the stumbles.
  std::optional<float> Drag(const PlayerController& player, const LevelController& level) {
    // A negative index means no wall is left ahead.
    if (hits >= 2 || level.nextObstacleBlockIndex < 0) return std::nullopt;
    const int k = player.currentBlock;
    // On rails the autopilot keeps control, since the wrong width for a wall could be the wrong
    // width for riding.
    if (Level::IsRails(level.GetBlockType(k))) return std::nullopt;
    const Obstacle* wall = level.GetObstacle(level.nextObstacleBlockIndex);
    const Vec3 at = level.nextObstaclePosition;
    // The wall just hit can still be the next obstacle for some frames; comparing positions stops
    // it from being chosen again.
    if (!wall || glm::distance(at, doneWall) < 0.01f) return std::nullopt;
    // Rails between here and the wall need the riding width first.
    for (int b = k + 1; b < level.nextObstacleBlockIndex; ++b)
      if (Level::IsRails(level.GetBlockType(b))) return std::nullopt;
    std::optional<float> wrong = WrongWidth(*wall);
    if (!wrong) return std::nullopt;
    overriding = true;
    float width = player.object()->localScale().x;
    // Zero is not the same as nullopt here: it holds the wrong width until the wall arrives, while
    // nullopt would let the autopilot correct the shape.
    if (std::abs(width - *wrong) < 1e-3f) return 0.0f;
    return std::clamp(AutoPilot::DragFor(width, *wrong, player.scalingSpeed), -BOT_DRAG, BOT_DRAG);
  }
  void Hit(const LevelController& level) {
    // Called for every wall hit in any kind of play, but it has an effect only while a stumble is
    // under way. The next obstacle is then taken as the wall that was hit.
    if (!overriding) return;
    ++hits;
    doneWall = level.nextObstaclePosition;
    overriding = false;
  }
};

// Every reaction window of a run, the shortest kept: from the moment a player can act on a gate
// that asks for a new shape to the last moment a squeeze at the fastest stroke still gets the
// character through. Walls met at full turbo are smashed and ask for nothing.
bool ShortestWindow(const GateWatch& watch, float widthPerSecond, ReactionWindow& out) {
  bool any = false;
  // The width the player is assumed to hold, carried from gate to gate, so each gate is measured
  // from the shape the previous one left.
  float width = CHARACTER_START_SCALE.x;
  const auto& gates = watch.gates();
  const auto& times = watch.times();
  for (size_t i = 0; i < gates.size(); ++i) {
    const Gate& g = gates[i];
    const GateWatch::Times& t = times[i];
    if (t.reached == GateWatch::NEVER) break;  // the run ended before it
    if (g.kind == Gate::Kind::WALL && t.turboAtReach == FULL_TURBO) {
      width = g.bestWidth;  // a player keeps shaping for walls a smash clears anyway
      continue;
    }
    float fit = g.NearestFit(width);
    if (fit == width) continue;  // the shape held fits: nothing to react to
    // For a gate seen at 8.5 s and reached at 10.0 s, a change of 0.6 at 2 widths per second takes
    // 0.3 s, which leaves 1.2 s. The result is negative when the change takes longer than the gate
    // is in view.
    double seconds = t.reached - double(std::abs(fit - width) / widthPerSecond) - watch.ViewTime(i);
    if (!any || seconds < out.seconds) {
      out.seconds = seconds;
      out.block = g.block;
      out.what = g.kind == Gate::Kind::WALL ? "wall " + g.wall->name : std::string("rails");
    }
    any = true;
    // A wall leaves the player at its best width, but rails only set a minimum: with a best width
    // of 1.2, a held 0.8 becomes 1.2 and a held 1.4 stays.
    width = g.kind == Gate::Kind::WALL ? g.bestWidth : std::max(width, g.bestWidth);
  }
  return any;
}

}  // namespace

// Plays the level at index, counted from 0, once in a newly launched game. If the launch fails,
// the result comes back as initialised and hasWindow and window are not written, so callers must
// initialise both.
PlayResult PlayLevel(const std::shared_ptr<Game::LoadedContent>& content, int index, Play play,
                     const LevelRules& rules, bool* hasWindow, ReactionWindow* window) {
  PlayResult result;
  HeadlessOptions options;
  options.loaded = content;
  std::ostringstream sink;
  Driver driver(options, sink);
  std::string error;
  if (!driver.Launch(error)) return result;
  Game& game = driver.game();
  GameController* g = game.refs().game;
  PlayerController* player = game.refs().player;
  LevelController* level = game.refs().level;
  CameraController* camera = game.refs().camera;
  // The saved level number selects the level, so it is set before the first frame. No data folder
  // is given, so it lives in this game's memory and does not reach other plays.
  game.world().services().store->SetInt("Level", index);
  driver.Frames(1);

  AutoPilot pilot(*player, *level);
  Stumbler stumbler;
  std::unique_ptr<GateWatch> watch;
  std::unique_ptr<PlayerModel> model;
  const float aspect = 1080.0f / 1920.0f;  // the portrait canvas
  double now = 0.0;
  bool wasHitting = false;

  // Running out of frames leaves the outcome as it was initialised, neither finished nor fallen.
  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    if (g->gameStage == GameStage::START) {
      // Built once, when the start stage is first seen and the level's gates can be read. The
      // model is built from the watch, so the watch must come first.
      if (!watch) {
        watch = std::make_unique<GateWatch>(GatesOf(*level), rules.player.sightDistance, aspect);
        model = std::make_unique<PlayerModel>(*player, *watch, rules.player);
      }
      driver.SendDrag(0.0f, 1.0f);  // the touch that starts the run
    } else if (g->gameStage == GameStage::GAME) {
      // Updated before the finger moves, so the player model decides on this frame's positions.
      // The clock it receives runs only during the game stage, so time spent waiting at the start
      // does not count.
      watch->Update(now, player->object()->position(), camera ? camera->mainCamera : nullptr, g->turboLevel);
      float dy = 0.0f;
      switch (play) {
        case Play::FLAWLESS: dy = pilot.Step(); break;
        case Play::TWO_HITS: {
          // The autopilot steps even on frames where a stumble replaces its drag, so it has
          // followed the whole run when it takes over again.
          float autopilot = pilot.Step();
          dy = stumbler.Drag(*player, *level).value_or(autopilot);
          break;
        }
        case Play::PLAYER: dy = model->Frame(now, FRAME); break;
        case Play::IDLE: break;
      }
      // A frame without movement lifts the finger, and the next movement begins a new drag.
      if (dy != 0.0f)
        driver.SendDrag(0.0f, dy);
      else
        driver.Release();
      now += FRAME;
    }
    driver.Frames(1);
    // Counts frames for now and is divided by 60 after the loop: 1500 frames become 25 s. Frames
    // watched after the finish are not included.
    ++result.seconds;
    bool hitting = player->hittingObstacle;
    // Only the change from not hitting to hitting counts, so contact lasting several frames is one
    // hit.
    if (hitting && !wasHitting) {
      ++result.hits;
      stumbler.Hit(*level);
    }
    wasHitting = hitting;
    if (g->gameStage == GameStage::FINISH) {
      // A runner that raced past the last point off the track still falls, and fails the level.
      for (int after = 0; after < AFTER_FINISH && g->gameStage == GameStage::FINISH; ++after) driver.Frames(1);
      // So does one that ran past its end points beside the track: walls or rails it never went through.
      bool allThrough = watch && watch->focus() == watch->gates().size() && level->nextObstacleBlockIndex < 0;
      // Finishing takes more than reaching the finish stage: the watch's focus must have moved
      // past the last gate and no obstacle may remain ahead. Otherwise the play counts as a fall.
      result.outcome = g->gameStage == GameStage::GAME_OVER || !allThrough ? PlayResult::Outcome::FELL
                                                                           : PlayResult::Outcome::FINISHED;
      break;
    }
    if (g->gameStage == GameStage::GAME_OVER) {
      result.outcome = PlayResult::Outcome::FELL;
      break;
    }
  }
  result.seconds /= 60.0;
  result.bait = g->catchedBait;
  result.block = player->currentBlock;
  if (window && hasWindow && watch) {
    // The fastest stroke turned into width per second: 600 pixels in 0.3 s is 2000 pixels per
    // second, then scaled by the drag factor. A larger scalingSpeed makes the width change more
    // slowly.
    float widthPerSecond = rules.player.strokePixels / rules.player.strokeTime * MouseDragHandler::DRAG_FACTOR /
                           player->scalingSpeed;
    *hasWindow = ShortestWindow(*watch, widthPerSecond, *window);
  }
  return result;
}

// ---- every level, and the rules -----------------------------------------------------------------

namespace {

std::string Outcome(const PlayResult& r) {
  char text[64];
  const char* what = r.outcome == PlayResult::Outcome::FINISHED ? "finished"
                     : r.outcome == PlayResult::Outcome::FELL   ? "falls"
                                                                 : "stuck";
  std::snprintf(text, sizeof text, "%s, %d hit%s", what, r.hits, r.hits == 1 ? "" : "s");
  return text;
}

// ProveLevels sorts its messages by the number in this prefix, so its form must not change alone.
// Index 4 gives "levels[4]: level 5: ".
std::string Where(size_t index) {
  return "levels[" + std::to_string(index) + "]: level " + std::to_string(index + 1) + ": ";
}

std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

}  // namespace

// Plays each level three times, or four when the two-hit rule applies, and returns the broken
// rules in level order; an empty list means that every rule holds.
std::vector<std::string> ProveLevels(const std::shared_ptr<Game::LoadedContent>& content, const LevelRules& rules,
                                     std::ostream& out) {
  const std::vector<Level>& levels = content->content.levelDatabase.levels;
  std::vector<LevelPlays> plays(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelPlays& p = plays[i];
    p.baitLevel = levels[i].type == Level::LevelType::JELLY_RUSH;
    int at = int(i);
    p.player = PlayLevel(content, at, Play::PLAYER, rules);
    p.flawless = PlayLevel(content, at, Play::FLAWLESS, rules, &p.hasWindow, &p.shortest);
    // Rules count levels from 1, hence at + 1. Levels outside this condition keep an unplayed
    // twoHits result, so the table, the checks and the summary repeat the condition before reading
    // it.
    if (p.baitLevel && at + 1 >= rules.twoHitsMissFromLevel) p.twoHits = PlayLevel(content, at, Play::TWO_HITS, rules);
    p.idle = PlayLevel(content, at, Play::IDLE, rules);
  }

  out << "level  type        player model        flawless bot        bait    two hits  idle player   window\n";
  for (size_t i = 0; i < plays.size(); ++i) {
    const LevelPlays& p = plays[i];
    bool twoHitsPlayed = p.baitLevel && int(i) + 1 >= rules.twoHitsMissFromLevel;
    char line[256];
    std::snprintf(line, sizeof line, "%5zu  %-10s  %-18s  %-18s  %-6s  %-8s  %-11s  %s\n", i + 1,
                  Level::LevelTypeName(levels[i].type), Outcome(p.player).c_str(), Outcome(p.flawless).c_str(),
                  !p.baitLevel ? "-" : p.flawless.bait ? "caught" : "missed",
                  !twoHitsPlayed ? "-" : p.twoHits.bait ? "caught" : "missed",
                  p.idle.finished() ? "finishes" : p.idle.outcome == PlayResult::Outcome::FELL ? "falls" : "stuck",
                  p.hasWindow ? SecondsText(p.shortest.seconds).c_str() : "-");
    out << line;
  }

  std::vector<std::string> broken;
  const int count = int(plays.size());
  for (int i = 0; i < count; ++i) {
    const LevelPlays& p = plays[size_t(i)];
    const int number = i + 1;
    if (!p.player.finished())
      broken.push_back(Where(size_t(i)) + "the player model does not finish it (" + Outcome(p.player) + ", block " +
                       std::to_string(p.player.block) + "); every level must be finished by it with no fall");
    if (!p.flawless.finished())
      broken.push_back(Where(size_t(i)) + "flawless play does not finish it (" + Outcome(p.flawless) + ", block " +
                       std::to_string(p.flawless.block) + "); every level must be finished by it");
    if (p.baitLevel && !p.flawless.bait)
      broken.push_back(Where(size_t(i)) + "flawless play does not catch the bait; on every bait level it must");
    if (p.baitLevel && number >= rules.twoHitsMissFromLevel) {
      // With fewer than two hits the bait result proves nothing about the rule, so the missing
      // hits are reported instead.
      if (p.twoHits.hits < 2)
        broken.push_back(Where(size_t(i)) + "a play with two wall hits cannot be made (" +
                         std::to_string(p.twoHits.hits) + (p.twoHits.hits == 1 ? " hit" : " hits") + "); from level " +
                         std::to_string(rules.twoHitsMissFromLevel) + " on a bait level needs walls to miss");
      else if (p.twoHits.bait)
        broken.push_back(Where(size_t(i)) + "a play with two wall hits still catches the bait; from level " +
                         std::to_string(rules.twoHitsMissFromLevel) + " on only clean play may catch it");
    }
    if (p.hasWindow) {
      // With earlyLevelsBefore at 10, level 9 is early and level 10 is not. Taking the larger
      // limit means that early levels are never held to a weaker one than the rest.
      bool early = number < rules.earlyLevelsBefore;
      float least = early ? std::max(rules.shortestEarlyWindow, rules.shortestWindow) : rules.shortestWindow;
      if (p.shortest.seconds < double(least)) {
        std::string rule = early ? "levels before " + std::to_string(rules.earlyLevelsBefore) + " need at least " +
                                       SecondsText(least)
                                 : "every level needs at least " + SecondsText(least);
        broken.push_back(Where(size_t(i)) + p.shortest.what + " in block " + std::to_string(p.shortest.block) +
                         " leaves " + SecondsText(p.shortest.seconds) + " to react; " + rule);
      }
    }
  }
  // Every run of ten levels from the first counted one (fewer at the end of a short list).
  std::map<int, std::string> idleBroken;
  // The rule's level number as an index: level 11 is index 10.
  const int first = rules.idleFallsFromLevel - 1;
  // Groups of ten overlap, moving on by one level. With 25 levels and first at 10, they start at
  // indices 10 to 15; with 14 levels there is one group of four, allowed because it is the first.
  for (int s = first; s < count && (s == first || s + 10 <= count); ++s) {
    int end = std::min(count, s + 10), falls = 0;
    for (int i = s; i < end; ++i) falls += plays[size_t(i)].idle.finished() ? 0 : 1;
    // Cross-multiplied to scale the demand to short groups without rounding. At 5 falls per ten, a
    // group of four passes with 2 falls (20 against 20) and fails with 1 (10 against 20).
    if (falls * 10 >= rules.idleFallsPerTenLevels * (end - s)) continue;
    // Only levels the idle player finishes are named, each once with the first failing group it
    // belongs to, although later groups may fail on it too.
    for (int i = s; i < end; ++i)
      if (plays[size_t(i)].idle.finished() && !idleBroken.count(i))
        idleBroken[i] = Where(size_t(i)) + "the idle player finishes it, and it fails on only " +
                        std::to_string(falls) + " of levels " + std::to_string(s + 1) + " to " +
                        std::to_string(end) + "; from level " + std::to_string(rules.idleFallsFromLevel) +
                        " on it must fail on at least " + std::to_string(rules.idleFallsPerTenLevels) +
                        " of every 10";
  }
  for (auto& [i, text] : idleBroken) broken.push_back(text);
  // Moves the idle messages in beside the others for their level. Skipping the seven characters of
  // "levels[" leaves the index, and stoi stops at the bracket; the stable sort keeps the order of
  // messages within a level.
  std::stable_sort(broken.begin(), broken.end(), [](const std::string& a, const std::string& b) {
    auto number = [](const std::string& s) { return std::stoi(s.substr(7)); };
    return number(a) < number(b);
  });

  // The summary.
  int playerDone = 0, playerHits = 0, baitLevels = 0, caught = 0, twoHitLevels = 0, twoHitMisses = 0,
      idleCounted = 0, idleFalls = 0;
  double shortest = 1e9;
  int shortestLevel = -1;
  for (int i = 0; i < count; ++i) {
    const LevelPlays& p = plays[size_t(i)];
    playerDone += p.player.finished();
    playerHits += p.player.hits;
    if (p.baitLevel) {
      ++baitLevels;
      caught += p.flawless.bait;
      if (i + 1 >= rules.twoHitsMissFromLevel) {
        ++twoHitLevels;
        twoHitMisses += !p.twoHits.bait;
      }
    }
    if (i >= first) {
      ++idleCounted;
      idleFalls += !p.idle.finished();
    }
    // The strict comparison keeps the earliest level on a tie. If no level has a window,
    // shortestLevel stays at -1 and the last summary line is left out.
    if (p.hasWindow && p.shortest.seconds < shortest) {
      shortest = p.shortest.seconds;
      shortestLevel = i + 1;
    }
  }
  out << "\nplayer model: finishes " << playerDone << " of " << count << " levels, " << playerHits << " wall hits\n";
  out << "flawless bot: catches " << caught << " of " << baitLevels << " baits\n";
  out << "two wall hits: miss the bait on " << twoHitMisses << " of " << twoHitLevels << " bait levels from level "
      << rules.twoHitsMissFromLevel << "\n";
  out << "idle player: fails on " << idleFalls << " of " << idleCounted << " levels from level "
      << rules.idleFallsFromLevel << "\n";
  if (shortestLevel > 0) out << "shortest reaction window: " << SecondsText(shortest) << " (level " << shortestLevel << ")\n";
  return broken;
}
