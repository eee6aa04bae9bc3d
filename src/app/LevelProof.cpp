/*
 * Proves a level list by playing it: loads the rules from rules.json, runs levels in headless
 * games with several scripted ways of playing, and turns broken rules into lines of text.
 * PlayLevel runs one play in a game of its own and returns its outcome, hits and bait, and on
 * request the reaction windows. LevelJudge holds the rules one level can be judged by. ProveLevels
 * adds those that compare levels or worlds and prints a table and a summary, while ProveLevelAt
 * judges a single candidate and stops at the first group of checks that breaks.
 */
#include "app/LevelProof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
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
  // The caller's list may already hold problems from elsewhere, so success is judged by whether
  // the count grew here.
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
                        "shortestWindow", "shortestEarlyWindow", "earlyLevelsBefore", "holdFromLevel",
                        "holdMissBaitShare", "worldWindowsFall", "lastWorldMedianWindow", "newWallWindow"});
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
  // The later rules: a file written before them leaves them off.
  auto optionalInt = [&](const char* key, std::optional<int>& value, int min, int max) {
    int v = 0;
    // Presence is asked first, so a missing key just leaves the optional empty, and so does a
    // value that cannot be read. Empty means the rule is off, which is not the same as zero.
    if (r.Member(root, "", key, false) && r.Int(root, "", key, v, min, max)) value = v;
  };
  auto optionalFloat = [&](const char* key, std::optional<float>& value, float min, float max) {
    float v = 0.0f;
    if (r.Member(root, "", key, false) && r.Float(root, "", key, v, min, max)) value = v;
  };
  optionalInt("holdFromLevel", rules.holdFromLevel, 1, 100000);
  optionalFloat("holdMissBaitShare", rules.holdMissBaitShare, 0.0f, 1.0f);
  optionalFloat("lastWorldMedianWindow", rules.lastWorldMedianWindow, 0.0f, 10.0f);
  optionalFloat("newWallWindow", rules.newWallWindow, 0.0f, 10.0f);
  if (const ContentReader::Json* b = r.Member(root, "", "worldWindowsFall", false)) {
    if (b->is_boolean())
      rules.worldWindowsFall = b->get<bool>();
    else
      r.Fail("worldWindowsFall", std::string("expected true or false, found ") + ContentReader::Describe(*b));
  }
  // The raw key is looked up rather than the parsed value, so a holdFromLevel that is present but
  // bad does not bring this second message.
  if (rules.holdMissBaitShare && !r.Member(root, "", "holdFromLevel", false))
    r.Fail("holdMissBaitShare", "needs holdFromLevel, the level the hold rules count from");
  // The values are checked before this point, so one run can report several mistakes. out is
  // written only when there were none and otherwise keeps its old contents.
  if (problems.size() != before) return false;
  out = rules;
  return true;
}

// ---- one play -----------------------------------------------------------------------------------

bool StallWatch::Stalled(double now, const Vec3& at) {
  // A negative since_ marks a watch that has not started. The anchor stays put while the character
  // is within DISTANCE of it, so slow creeping adds up and restarts the clock once it has gone far
  // enough, while rocking back and forth in place does not.
  if (since_ < 0.0 || glm::distance(at, anchor_) > DISTANCE) {
    anchor_ = at;
    since_ = now;
    return false;
  }
  return now - since_ >= SECONDS;
}

const ReactionWindow* LevelPlays::Shortest() const {
  // Ties go to the earlier window, and no windows gives nullptr, which callers take as nothing to
  // react to. The pointer is into windows, so it lasts only until that vector changes.
  const ReactionWindow* shortest = nullptr;
  for (const ReactionWindow& w : windows)
    if (!shortest || w.seconds < shortest->seconds) shortest = &w;
  return shortest;
}

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int MAX_FRAMES = 60 * 120;  // two simulated minutes: far longer than any level
constexpr int AFTER_FINISH = 120;    // frames watched after the finish
constexpr float BOT_DRAG = 80.0f;     // the autopilot's quick finger, pixels per frame


// The width that hits a wall hardest, if any hits it at all.
std::optional<float> WrongWidth(const Obstacle& wall) {
  // Tries the 31 widths from 0.25 to 1.75 in steps of 0.05 and keeps the one with the lowest
  // clearance, the narrowest on a tie. A clearance below zero means the shape does not fit.
  float worst = 1e9f, width = 1.0f;
  for (int k = 0; k <= 30; ++k) {
    float w = 0.25f + 0.05f * float(k);
    float c = AutoPilot::Clearance(wall, w);
    if (c < worst) {
      worst = c;
      width = w;
    }
  }
  // A wall has to be overlapped by at least 0.1 to be worth a stumble: a worst clearance of -0.05
  // gives no width, one of -0.3 gives the width found.
  if (worst > -0.1f) return std::nullopt;
  return width;
}

// The bot that hits the first walls it can on purpose, once each, until it has two hits.
struct Stumbler {
  int hits = 0;
  Vec3 doneWall{1e9f};
  // Set when Drag hands out a stumble and cleared by Hit, so that a hit the autopilot ran into by
  // itself is not counted as one.
  bool overriding = false;

  // The drag to send instead of the autopilot's, if this frame is one of the stumbles.
  std::optional<float> Drag(const PlayerController& player, const LevelController& level) {
    if (hits >= 2 || level.nextObstacleBlockIndex < 0) return std::nullopt;
    const int k = player.currentBlock;
    if (Level::IsRails(level.GetBlockType(k))) return std::nullopt;
    const Obstacle* wall = level.GetObstacle(level.nextObstacleBlockIndex);
    const Vec3 at = level.nextObstaclePosition;
    if (!wall || glm::distance(at, doneWall) < 0.01f) return std::nullopt;
    // Rails between here and the wall need the riding width first.
    for (int b = k + 1; b < level.nextObstacleBlockIndex; ++b)
      if (Level::IsRails(level.GetBlockType(b))) return std::nullopt;
    std::optional<float> wrong = WrongWidth(*wall);
    if (!wrong) return std::nullopt;
    overriding = true;
    float width = player.object()->localScale().x;
    // Zero is an answer of its own: the wrong width is reached, so the finger lets go and the
    // shape is held, where nullopt would let the autopilot correct it.
    if (std::abs(width - *wrong) < 1e-3f) return 0.0f;
    return std::clamp(AutoPilot::DragFor(width, *wrong, player.scalingSpeed), -BOT_DRAG, BOT_DRAG);
  }
  void Hit(const LevelController& level) {
    if (!overriding) return;
    ++hits;
    doneWall = level.nextObstaclePosition;
    overriding = false;
  }
};

// Every reaction window of a run: from the moment a player can act on a gate that asks for a new
// shape to the last moment a squeeze at the fastest stroke still gets the character through.
// Walls met at full turbo are smashed and ask for nothing.
std::vector<ReactionWindow> GateWindows(const GateWatch& watch, float widthPerSecond) {
  // Walks the gates in order while tracking the width an ideal player would hold. Each window
  // begins when the gate comes into view and ends as long before arrival as the change of shape
  // takes. A gate reached at 5.0 s, seen at 3.0 s, that asks for a width change of 0.5 at 2.0 per
  // second leaves 5.0 - 0.25 - 3.0 = 1.75 s.
  std::vector<ReactionWindow> windows;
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
    // The exact comparison relies on NearestFit handing back the given width unchanged when it
    // already fits. The tracked width then stays as it is.
    if (fit == width) continue;  // the shape held fits: nothing to react to
    ReactionWindow w;
    // This can be negative, when even the fastest stroke begun at first sight comes too late. Such
    // a window is kept, so that it falls short of any minimum the rules set.
    w.seconds = t.reached - double(std::abs(fit - width) / widthPerSecond) - watch.ViewTime(i);
    w.block = g.block;
    w.what = g.kind == Gate::Kind::WALL ? "wall " + g.wall->name : std::string("rails");
    w.wall = g.kind == Gate::Kind::WALL ? g.wall : nullptr;
    windows.push_back(std::move(w));
    // After a wall the tracked width moves to that wall's best, not to the nearest fit the window
    // was measured with, and the next gate is judged from there. Rails never narrow it: 0.6
    // against a best of 1.0 becomes 1.0.
    width = g.kind == Gate::Kind::WALL ? g.bestWidth : std::max(width, g.bestWidth);
  }
  return windows;
}

}  // namespace

// Runs one way of playing in a new headless game whose saves live in memory, so plays do not
// affect one another. A game that cannot be built gives the result as it starts out and leaves
// windows untouched. The outcome also keeps its starting value when the time runs out or the
// character is stuck.
PlayResult PlayLevel(const std::shared_ptr<Game::LoadedContent>& content, int index, Play play,
                     const LevelRules& rules, std::vector<ReactionWindow>* windows) {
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
  // The level is chosen through the saved progress, so the number has to be in the store before
  // the first frame runs.
  game.world().services().store->SetInt("Level", index);
  driver.Frames(1);

  AutoPilot pilot(*player, *level);
  Stumbler stumbler;
  StallWatch stall;
  std::unique_ptr<GateWatch> watch;
  std::unique_ptr<PlayerModel> model;
  const float aspect = 1080.0f / 1920.0f;  // the portrait canvas
  // Seconds of play, counted only in the GAME stage, so gate times and stalls leave out the wait
  // at the start. result.seconds counts the loop's frames in the other stages too.
  double now = 0.0;
  bool wasHitting = false;
  bool swiped = false;

  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    if (g->gameStage == GameStage::START) {
      // The gates are taken from the level once the game stands at its start, and once per play.
      // The player model is given the watch, so it is built after it, and declared after it so
      // that it is destroyed first.
      if (!watch) {
        watch = std::make_unique<GateWatch>(GatesOf(*level), rules.player.sightDistance, aspect);
        model = std::make_unique<PlayerModel>(*player, *watch, rules.player);
      }
      driver.SendDrag(0.0f, 1.0f);  // the touch that starts the run
    } else if (g->gameStage == GameStage::GAME) {
      watch->Update(now, player->object()->position(), camera ? camera->mainCamera : nullptr, g->turboLevel);
      float dy = 0.0f;
      switch (play) {
        case Play::FLAWLESS: dy = pilot.Step(); break;
        case Play::TWO_HITS: {
          // The autopilot steps even on frames where its answer is thrown away, so it can take
          // over again on any frame.
          float autopilot = pilot.Step();
          dy = stumbler.Drag(*player, *level).value_or(autopilot);
          break;
        }
        case Play::PLAYER: dy = model->Frame(now, FRAME); break;
        case Play::IDLE: break;
        // Width changes by pixels times DRAG_FACTOR over scalingSpeed, and the formula below is
        // that turned round for the whole range of widths. A drag up is positive and makes the
        // shape tall; a drag down makes it wide.
        case Play::HOLD_WIDE:
        case Play::HOLD_TALL:
          // A swipe long enough to take any shape to the extreme one, and no touch after it.
          if (!swiped)
            dy = (play == Play::HOLD_TALL ? 1.0f : -1.0f) * (CHARACTER_MAX_SCALE - CHARACTER_MIN_SCALE) *
                 player->scalingSpeed / MouseDragHandler::DRAG_FACTOR;
          swiped = true;
          break;
      }
      // A drag of zero is sent as a lifted finger, so the next drag after it begins a new touch.
      if (dy != 0.0f)
        driver.SendDrag(0.0f, dy);
      else
        driver.Release();
      now += FRAME;
    }
    driver.Frames(1);
    // Counts frames for now; the division by 60 after the loop makes seconds of it. The frames
    // watched after a finish are not in it.
    ++result.seconds;
    bool hitting = player->hittingObstacle;
    // Only the frame where hitting begins counts, so 20 frames in a row against one wall are one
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
      result.outcome = g->gameStage == GameStage::GAME_OVER || !allThrough ? PlayResult::Outcome::FELL
                                                                           : PlayResult::Outcome::FINISHED;
      break;
    }
    if (g->gameStage == GameStage::GAME_OVER) {
      result.outcome = PlayResult::Outcome::FELL;
      break;
    }
    // A character held fast (jammed between rail bars, say) is not on its way to the finish,
    // whatever its block count says.
    if (g->gameStage == GameStage::GAME && stall.Stalled(now, player->object()->position())) break;
  }
  result.seconds /= 60.0;
  result.bait = g->catchedBait;
  result.block = player->currentBlock;
  if (windows && watch) {
    // The player model's finger as width per second: stroke length over stroke time gives pixels
    // per second, 300 pixels in 0.15 s being 2000, and the game's drag factor and scaling speed
    // turn those into width.
    float widthPerSecond = rules.player.strokePixels / rules.player.strokeTime * MouseDragHandler::DRAG_FACTOR /
                           player->scalingSpeed;
    *windows = GateWindows(*watch, widthPerSecond);
  }
  return result;
}

// ---- the rules ----------------------------------------------------------------------------------

namespace {

// An outcome that is neither finished nor fallen, left by a stall, the frame limit or a game that
// could not be built, reads as stuck.
const char* OutcomeWord(const PlayResult& r) {
  return r.outcome == PlayResult::Outcome::FINISHED ? "finished"
         : r.outcome == PlayResult::Outcome::FELL   ? "falls"
                                                     : "stuck";
}

std::string Outcome(const PlayResult& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d hit%s", OutcomeWord(r), r.hits, r.hits == 1 ? "" : "s");
  return text;
}

// Both numberings appear: index 4 gives "levels[4]: level 5: ". ProveLevels sorts its messages by
// the number after "levels[", so this opening must keep its form.
std::string Where(size_t index) {
  return "levels[" + std::to_string(index) + "]: level " + std::to_string(index + 1) + ": ";
}

std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

std::string ShareText(float share) {
  char text[32];
  std::snprintf(text, sizeof text, "%g%%", double(share) * 100.0);
  return text;
}

bool HasRails(const Level& level) {
  for (const Level::Block& b : level.blocks)
    if (Level::IsRails(b.type)) return true;
  return false;
}

int ObstacleIndex(const LevelDatabase& db, const Obstacle* wall) {
  if (!wall || db.obstacles.empty()) return -1;
  // The place is worked out from the address, so it is right only for a wall that points into this
  // database's own list.
  std::ptrdiff_t i = wall - db.obstacles.data();
  return i >= 0 && size_t(i) < db.obstacles.size() ? int(i) : -1;
}

// The rules level `number` keeps by itself, one play at a time, so that a caller can stop at the
// first one broken. Messages come without the level's place; the caller adds it.
struct LevelJudge {
  const LevelRules& rules;
  int number;

  bool holdCounted() const { return rules.holdFromLevel && number >= *rules.holdFromLevel; }

  void Player(const LevelPlays& p, std::vector<std::string>& broken) const {
    if (!p.player.finished())
      broken.push_back("the player model does not finish it (" + Outcome(p.player) + ", block " +
                       std::to_string(p.player.block) + "); every level must be finished by it with no fall");
  }

  void Flawless(const LevelPlays& p, std::vector<std::string>& broken) const {
    if (!p.flawless.finished())
      broken.push_back("flawless play does not finish it (" + Outcome(p.flawless) + ", block " +
                       std::to_string(p.flawless.block) + "); every level must be finished by it");
    if (p.baitLevel && !p.flawless.bait)
      broken.push_back("flawless play does not catch the bait; on every bait level it must");
    if (const ReactionWindow* w = p.Shortest()) {
      bool early = number < rules.earlyLevelsBefore;
      // Taking the larger keeps the early rule from ever loosening the general one. With
      // earlyLevelsBefore 11, an early minimum of 0.8 s and a general one of 0.5 s, level 10 needs
      // 0.80 s and level 11 needs 0.50 s.
      float least = early ? std::max(rules.shortestEarlyWindow, rules.shortestWindow) : rules.shortestWindow;
      if (w->seconds < double(least)) {
        std::string rule = early ? "levels before " + std::to_string(rules.earlyLevelsBefore) + " need at least " +
                                       SecondsText(least)
                                 : "every level needs at least " + SecondsText(least);
        broken.push_back(w->what + " in block " + std::to_string(w->block) + " leaves " + SecondsText(w->seconds) +
                         " to react; " + rule);
      }
    }
  }

  void TwoHits(const LevelPlays& p, std::vector<std::string>& broken) const {
    if (!p.twoHitsPlayed) return;
    // Too few hits breaks the rule by itself: without two hits the play says nothing about whether
    // hits cost the bait.
    if (p.twoHits.hits < 2)
      broken.push_back("a play with two wall hits cannot be made (" + std::to_string(p.twoHits.hits) +
                       (p.twoHits.hits == 1 ? " hit" : " hits") + "); from level " +
                       std::to_string(rules.twoHitsMissFromLevel) + " on a bait level needs walls to miss");
    else if (p.twoHits.bait)
      broken.push_back("a play with two wall hits still catches the bait; from level " +
                       std::to_string(rules.twoHitsMissFromLevel) + " on only clean play may catch it");
  }

  void HoldTallOnRails(const LevelPlays& p, std::vector<std::string>& broken) const {
    if (holdCounted() && p.hasRails && p.holdTall.finished())
      broken.push_back("holding the tall shape from the start finishes it, rails and all; from level " +
                       std::to_string(*rules.holdFromLevel) + " on the tall shape held must fall on every level "
                       "with rails");
  }

  // The first appearance of each wall kind in `newKinds` (obstacle indices) among the windows.
  void NewWalls(const LevelPlays& p, const LevelDatabase& db, std::set<int> newKinds,
                std::vector<std::string>& broken) const {
    if (!rules.newWallWindow) return;
    // newKinds is the method's own copy and loses each kind at its first window, so later walls of
    // that kind are not judged. A kind that asks for no change of shape, or is smashed at full
    // turbo, has no window here and passes without a check.
    for (const ReactionWindow& w : p.windows) {
      int kind = ObstacleIndex(db, w.wall);
      if (kind < 0 || !newKinds.count(kind)) continue;
      newKinds.erase(kind);
      if (w.seconds < double(*rules.newWallWindow))
        broken.push_back(w.what + ", new to the list here, leaves " + SecondsText(w.seconds) + " to react in block " +
                         std::to_string(w.block) + "; a wall kind's first appearance must leave at least " +
                         SecondsText(*rules.newWallWindow));
    }
  }
};

// The wall kinds (obstacle indices) of a level's blocks.
std::set<int> WallKinds(const Level& level) {
  std::set<int> kinds;
  for (const Level::Block& b : level.blocks)
    if (b.obstacle && b.ammountOfObstacles > 0 && b.obstacleID >= 0) kinds.insert(b.obstacleID);
  return kinds;
}

// index is the place in the content, number the place the rules judge it by. twoHits keeps its
// defaults where its rule does not apply, and twoHitsPlayed tells readers so. The reaction windows
// are those of the flawless play.
LevelPlays PlayEveryWay(const std::shared_ptr<Game::LoadedContent>& content, int index, int number,
                        const LevelRules& rules) {
  const Level& level = content->content.levelDatabase.levels[size_t(index)];
  LevelPlays p;
  p.baitLevel = level.type == Level::LevelType::JELLY_RUSH;
  p.hasRails = HasRails(level);
  p.twoHitsPlayed = p.baitLevel && number >= rules.twoHitsMissFromLevel;
  p.player = PlayLevel(content, index, Play::PLAYER, rules);
  p.flawless = PlayLevel(content, index, Play::FLAWLESS, rules, &p.windows);
  if (p.twoHitsPlayed) p.twoHits = PlayLevel(content, index, Play::TWO_HITS, rules);
  p.idle = PlayLevel(content, index, Play::IDLE, rules);
  p.holdWide = PlayLevel(content, index, Play::HOLD_WIDE, rules);
  p.holdTall = PlayLevel(content, index, Play::HOLD_TALL, rules);
  return p;
}

// A wall only a tall and thin shape gets through: nothing from a little under round upwards fits.
bool OnlyThinFits(const Obstacle& wall) {
  // The small margin lets the widest shape still be tried when the added steps come out a hair
  // above it. One width that clears settles the question.
  for (float w = 0.65f; w <= CHARACTER_MAX_SCALE + 1e-4f; w += 0.05f)
    if (AutoPilot::Clearance(wall, w) >= 0.0f) return false;
  return true;
}

// What a level brings that no level before it had: block kinds, by the names the worlds' lines use,
// and the pairings a world teaches (walls met right after a turn or a trampoline, rails right after
// a tall wall, rails up and down with a wall between).
std::vector<std::string> BlockKinds(const Level& level) {
  // A vector with a search, in place of a set, keeps the kinds in the order they are found here,
  // and the world lines print them in that order.
  std::vector<std::string> kinds;
  auto add = [&](const std::string& k) {
    if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
  };
  for (const Level::Block& b : level.blocks) {
    switch (b.type) {
      case BlockType::TURN_LEFT:
      case BlockType::TURN_RIGHT: add("TURN"); break;
      case BlockType::RAILS: add("RAILS"); break;
      case BlockType::ASCENDING_RAILS: add("ASCENDING RAILS"); break;
      case BlockType::DESCENDING_RAILS: add("DESCENDING RAILS"); break;
      case BlockType::TRAMPLIN: add("TRAMPOLINE"); break;
      default: break;
    }
    if (b.obstacle && b.ammountOfObstacles >= 2) add(std::to_string(b.ammountOfObstacles) + " WALLS IN A ROW");
  }
  const auto& blocks = level.blocks;
  // Written as i + 1 < size because the size is unsigned: size - 1 on an empty level would wrap to
  // a huge number.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    const Level::Block& b = blocks[i];
    const Level::Block& next = blocks[i + 1];
    const bool wallsNext = next.obstacle && next.ammountOfObstacles > 0;
    if ((b.type == BlockType::TURN_LEFT || b.type == BlockType::TURN_RIGHT) && wallsNext) add("TURN INTO A WALL");
    if (b.type == BlockType::TRAMPLIN && wallsNext) add("TRAMPOLINE INTO A WALL");
    if (b.obstacle && b.ammountOfObstacles > 0 && Level::IsRails(next.type) && OnlyThinFits(*b.obstacle))
      add("RAILS RIGHT AFTER A TALL WALL");
    if (b.type == BlockType::ASCENDING_RAILS && i + 2 < blocks.size() &&
        blocks[i + 2].type == BlockType::DESCENDING_RAILS)
      add("RAILS UP AND DOWN IN A ROW");
  }
  return kinds;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

double Median(std::vector<double> v) {
  // Sorts its own copy, so the caller keeps its order. The list must not be empty, which
  // WorldProof::median checks first. An even count takes the middle of two: 0.9, 0.5, 0.7 and 0.6
  // give 0.65.
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One world of the list as validate sees it.
struct WorldProof {
  std::string name;
  int first = -1, last = -1;  // level indices, -1 when it holds none yet
  std::vector<double> windows;  // each level's shortest
  std::vector<std::string> newWalls, newBlocks;
  std::optional<double> median() const {
    if (windows.empty()) return std::nullopt;
    return Median(windows);
  }
};

}  // namespace

// ---- every level --------------------------------------------------------------------------------

std::vector<std::string> ProveLevels(const std::shared_ptr<Game::LoadedContent>& content, const LevelRules& rules,
                                     std::ostream& out) {
  // All levels are played before any is judged, since the idle, hold and world rules need the
  // results of many at once. The plays vector keeps its size from then on, so pointers to its
  // windows stay good for the summary.
  const LevelDatabase& db = content->content.levelDatabase;
  const std::vector<Level>& levels = db.levels;
  const int count = int(levels.size());
  std::vector<LevelPlays> plays(levels.size());
  for (int i = 0; i < count; ++i) plays[size_t(i)] = PlayEveryWay(content, i, i + 1, rules);

  // The worlds, in list order; without worlds.json one for every level.
  std::vector<WorldProof> worlds(std::max<size_t>(1, db.worlds.size()));
  for (size_t w = 0; w < worlds.size(); ++w)
    worlds[w].name = db.worlds.empty() ? LevelDatabase::DefaultWorld().name : db.worlds[w].name;
  auto worldOf = [&](int i) { return std::max(0, db.GetWorldIndex(i)); };
  {
    std::set<int> wallsSeen;
    std::set<std::string> blocksSeen;
    for (int i = 0; i < count; ++i) {
      WorldProof& w = worlds[size_t(worldOf(i))];
      if (w.first < 0) w.first = i;
      w.last = i;
      // Only levels with something to react to add to a world's median; a level without windows
      // does not pull it down as a zero would.
      if (const ReactionWindow* s = plays[size_t(i)].Shortest()) w.windows.push_back(s->seconds);
      const Level& level = levels[size_t(i)];
      for (const Level::Block& b : level.blocks) {
        // insert tells whether the wall kind is new, so each kind is credited once, to the world
        // of the first level that has it.
        if (!b.obstacle || b.ammountOfObstacles <= 0 || !wallsSeen.insert(b.obstacleID).second) continue;
        w.newWalls.push_back(b.obstacle->name);
      }
      for (const std::string& k : BlockKinds(level))
        if (blocksSeen.insert(k).second) w.newBlocks.push_back(k);
    }
  }

  // The table.
  size_t worldWidth = 5;
  for (const WorldProof& w : worlds) worldWidth = std::max(worldWidth, w.name.size());
  auto hold = [](const LevelPlays& p, const PlayResult& r) {
    return Outcome(r) + (p.baitLevel ? r.bait ? ", caught" : ", missed" : "");
  };
  {
    char line[320];
    std::snprintf(line, sizeof line,
                  "level  %-*s  type        player model        flawless bot        bait    two hits  idle player  "
                  " hold wide                  hold tall                  window\n",
                  int(worldWidth), "world");
    out << line;
    for (int i = 0; i < count; ++i) {
      const LevelPlays& p = plays[size_t(i)];
      const ReactionWindow* shortest = p.Shortest();
      // Several arguments are c_str() of temporary strings, which live until this whole expression
      // ends; kept in pointers beyond it they would dangle.
      std::snprintf(line, sizeof line, "%5d  %-*s  %-10s  %-18s  %-18s  %-6s  %-8s  %-11s  %-25s  %-25s  %s\n", i + 1,
                    int(worldWidth), worlds[size_t(worldOf(i))].name.c_str(), Level::LevelTypeName(levels[size_t(i)].type),
                    Outcome(p.player).c_str(), Outcome(p.flawless).c_str(),
                    !p.baitLevel ? "-" : p.flawless.bait ? "caught" : "missed",
                    !p.twoHitsPlayed ? "-" : p.twoHits.bait ? "caught" : "missed",
                    p.idle.finished() ? "finishes" : OutcomeWord(p.idle), hold(p, p.holdWide).c_str(),
                    hold(p, p.holdTall).c_str(), shortest ? SecondsText(shortest->seconds).c_str() : "-");
      out << line;
    }
  }

  // One line per world.
  out << "\n";
  for (const WorldProof& w : worlds) {
    if (w.first < 0) {
      out << "world " << w.name << ": no levels yet\n";
      continue;
    }
    std::optional<double> median = w.median();
    out << "world " << w.name << ": levels " << w.first + 1 << "-" << w.last + 1 << ", median window "
        << (median ? SecondsText(*median) : std::string("-")) << "; new walls: "
        << (w.newWalls.empty() ? "none" : Joined(w.newWalls)) << "; new blocks: "
        << (w.newBlocks.empty() ? "none" : Joined(w.newBlocks)) << "\n";
  }

  // The rules of one level at a time.
  std::vector<std::string> broken;
  // Starts empty, apart from the set used for the worlds, and grows level by level: if level 3
  // brings kinds 1 and 4 and level 5 has 4 and 6, only 6 is fresh on level 5.
  std::set<int> wallsSeen;
  for (int i = 0; i < count; ++i) {
    const LevelPlays& p = plays[size_t(i)];
    LevelJudge judge{rules, i + 1};
    std::vector<std::string> own;
    judge.Player(p, own);
    judge.Flawless(p, own);
    judge.TwoHits(p, own);
    judge.HoldTallOnRails(p, own);
    std::set<int> fresh;
    for (int kind : WallKinds(levels[size_t(i)]))
      if (wallsSeen.insert(kind).second) fresh.insert(kind);
    judge.NewWalls(p, db, fresh, own);
    for (const std::string& text : own) broken.push_back(Where(size_t(i)) + text);
  }

  // Every run of ten levels from the first counted one (fewer at the end of a short list).
  std::map<int, std::string> idleBroken;
  const int first = rules.idleFallsFromLevel - 1;
  // The runs overlap, each starting one level after the last. With idleFallsFromLevel 21 and 35
  // levels they are 21-30, 22-31 and so on to 26-35; with 25 levels there is just 21-25, let in by
  // s == first. A list that ends before the first counted level has no runs and keeps the rule.
  for (int s = first; s < count && (s == first || s + 10 <= count); ++s) {
    int end = std::min(count, s + 10), falls = 0;
    for (int i = s; i < end; ++i) falls += plays[size_t(i)].idle.finished() ? 0 : 1;
    // Compared in whole numbers, scaled to the length of the run: at 7 per ten levels, a run of
    // five needs falls * 10 >= 35, so 4 falls keep the rule and 3 break it. A stuck idle player
    // counts as a fall.
    if (falls * 10 >= rules.idleFallsPerTenLevels * (end - s)) continue;
    // Only levels the idle player finishes are blamed, each once, with the numbers of the first
    // run that broke. Without the count check, later overlapping runs would write over them.
    for (int i = s; i < end; ++i)
      if (plays[size_t(i)].idle.finished() && !idleBroken.count(i))
        idleBroken[i] = Where(size_t(i)) + "the idle player finishes it, and it fails on only " +
                        std::to_string(falls) + " of levels " + std::to_string(s + 1) + " to " +
                        std::to_string(end) + "; from level " + std::to_string(rules.idleFallsFromLevel) +
                        " on it must fail on at least " + std::to_string(rules.idleFallsPerTenLevels) +
                        " of every 10";
  }
  for (auto& [i, text] : idleBroken) broken.push_back(text);

  // Each held shape over the bait levels from holdFromLevel on.
  const int holdFirst = rules.holdFromLevel ? *rules.holdFromLevel - 1 : 0;
  struct Held {
    const char* name;
    PlayResult LevelPlays::*result;
    int levels = 0, misses = 0;
  } held[] = {{"wide", &LevelPlays::holdWide}, {"tall", &LevelPlays::holdTall}};
  int railLevels = 0, tallFalls = 0;
  // Without holdFromLevel these counts cover the whole list and serve only the summary, since the
  // rule below needs the key.
  for (int i = holdFirst; i < count; ++i) {
    const LevelPlays& p = plays[size_t(i)];
    if (p.hasRails) {
      ++railLevels;
      tallFalls += !p.holdTall.finished();
    }
    if (!p.baitLevel) continue;
    for (Held& h : held) {
      ++h.levels;
      h.misses += !(p.*h.result).bait;
    }
  }
  if (rules.holdFromLevel && rules.holdMissBaitShare) {
    for (const Held& h : held) {
      // With a share of 0.75 over 8 bait levels, 6 misses keep the rule and 5 break it; with no
      // bait levels it is kept. The share is at most 1, so falling short means at least one level
      // caught the bait, and there is a level to blame below.
      if (double(h.misses) >= double(*rules.holdMissBaitShare) * double(h.levels) - 1e-9) continue;
      for (int i = holdFirst; i < count; ++i) {
        const LevelPlays& p = plays[size_t(i)];
        if (p.baitLevel && (p.*h.result).bait)
          broken.push_back(Where(size_t(i)) + "holding the " + h.name +
                           " shape from the start catches the bait, and that shape misses it on only " +
                           std::to_string(h.misses) + " of " + std::to_string(h.levels) + " bait levels from level " +
                           std::to_string(*rules.holdFromLevel) + "; each held shape must miss it on at least " +
                           ShareText(*rules.holdMissBaitShare) + " of them");
      }
    }
  }

  // The worlds' median windows, from one world with levels to the next.
  const WorldProof* previous = nullptr;
  const WorldProof* lastWorld = nullptr;
  for (const WorldProof& w : worlds) {
    // Worlds without a median are passed over, so the comparison is with the nearest earlier world
    // that has one. Medians of 1.2, 0.9, none and 0.9 break the rule at the fourth world, because
    // equal is not shorter.
    if (!w.median()) continue;
    if (rules.worldWindowsFall && previous && *w.median() >= *previous->median())
      broken.push_back(Where(size_t(w.first)) + "world " + w.name + "'s median reaction window is " +
                       SecondsText(*w.median()) + ", not shorter than world " + previous->name + "'s " +
                       SecondsText(*previous->median()) + "; each world's median must be shorter than the one before");
    previous = lastWorld = &w;
  }
  if (rules.lastWorldMedianWindow && lastWorld && *lastWorld->median() > double(*rules.lastWorldMedianWindow) + 1e-9)
    broken.push_back(Where(size_t(lastWorld->first)) + "world " + lastWorld->name + ", the last, has a median reaction window of " +
                     SecondsText(*lastWorld->median()) + "; the last world's must be at most " +
                     SecondsText(*rules.lastWorldMedianWindow));

  // Messages came in rule by rule; this puts them in level order, and the stable sort keeps the
  // rules' order within a level. substr(7) skips "levels[" and stoi stops at the bracket, so
  // "levels[12]: " gives 12. A message without a number there would make stoi throw.
  std::stable_sort(broken.begin(), broken.end(), [](const std::string& a, const std::string& b) {
    auto number = [](const std::string& s) { return std::stoi(s.substr(7)); };
    return number(a) < number(b);
  });

  // The summary.
  int playerDone = 0, playerHits = 0, baitLevels = 0, caught = 0, twoHitLevels = 0, twoHitMisses = 0,
      idleCounted = 0, idleFalls = 0;
  const ReactionWindow* shortest = nullptr;
  int shortestLevel = -1;
  const ReactionWindow* firstWallShortest = nullptr;
  int firstWallLevel = -1, wallKinds = 0;
  std::set<int> kindsSeen;
  for (int i = 0; i < count; ++i) {
    const LevelPlays& p = plays[size_t(i)];
    playerDone += p.player.finished();
    playerHits += p.player.hits;
    if (p.baitLevel) {
      ++baitLevels;
      caught += p.flawless.bait;
      if (p.twoHitsPlayed) {
        ++twoHitLevels;
        twoHitMisses += !p.twoHits.bait;
      }
    }
    // Counted from the same first level as the idle rule, so a list that ends before it prints 0
    // of 0.
    if (i >= first) {
      ++idleCounted;
      idleFalls += !p.idle.finished();
    }
    const ReactionWindow* s = p.Shortest();
    if (s && (!shortest || s->seconds < shortest->seconds)) {
      shortest = s;
      shortestLevel = i + 1;
    }
    std::set<int> fresh;
    for (int kind : WallKinds(levels[size_t(i)]))
      if (kindsSeen.insert(kind).second) fresh.insert(kind);
    // Counts each kind placed in the list, also those that made no window and so cannot be the
    // shortest first appearance.
    wallKinds += int(fresh.size());
    for (const ReactionWindow& w : p.windows) {
      int kind = ObstacleIndex(db, w.wall);
      if (kind < 0 || !fresh.count(kind)) continue;
      fresh.erase(kind);
      if (!firstWallShortest || w.seconds < firstWallShortest->seconds) {
        firstWallShortest = &w;
        firstWallLevel = i + 1;
      }
    }
  }
  const std::string fromHold = " from level " + std::to_string(holdFirst + 1);
  out << "\nplayer model: finishes " << playerDone << " of " << count << " levels, " << playerHits << " wall hits\n";
  out << "flawless bot: catches " << caught << " of " << baitLevels << " baits\n";
  out << "two wall hits: miss the bait on " << twoHitMisses << " of " << twoHitLevels << " bait levels from level "
      << rules.twoHitsMissFromLevel << "\n";
  out << "idle player: fails on " << idleFalls << " of " << idleCounted << " levels from level "
      << rules.idleFallsFromLevel << "\n";
  for (const Held& h : held)
    out << "hold " << h.name << ": misses the bait on " << h.misses << " of " << h.levels << " bait levels" << fromHold
        << "\n";
  out << "hold tall: falls on " << tallFalls << " of " << railLevels << " rail levels" << fromHold << "\n";
  if (shortest) out << "shortest reaction window: " << SecondsText(shortest->seconds) << " (level " << shortestLevel << ")\n";
  out << "wall kinds: " << wallKinds << " in the list";
  if (firstWallShortest)
    out << ", the shortest window at a first appearance " << SecondsText(firstWallShortest->seconds) << " ("
        << firstWallShortest->what << ", level " << firstWallLevel << ")";
  out << "\n";
  return broken;
}

// ---- one level at a place -------------------------------------------------------------------------

std::vector<std::string> ProveLevelAt(const std::shared_ptr<Game::LoadedContent>& content, int index, int number,
                                      const std::set<int>& wallsBefore, const LevelRules& rules) {
  // Judges the level as if it stood at place number, with wallsBefore the kinds already met by
  // then. Each play is a whole simulated run, so it returns as soon as one group of checks breaks.
  // Rules over several levels cannot be counted here: the shares become demands on this one level,
  // and the world medians are not looked at.
  const LevelDatabase& db = content->content.levelDatabase;
  const Level& level = db.levels[size_t(index)];
  const LevelJudge judge{rules, number};
  // Results not yet played hold their defaults, so each check may run only after its play.
  LevelPlays p;
  p.baitLevel = level.type == Level::LevelType::JELLY_RUSH;
  p.hasRails = HasRails(level);
  p.twoHitsPlayed = p.baitLevel && number >= rules.twoHitsMissFromLevel;
  std::vector<std::string> broken;
  auto play = [&](Play how, PlayResult& into, std::vector<ReactionWindow>* windows = nullptr) {
    into = PlayLevel(content, index, how, rules, windows);
  };

  // The plays that turn most candidates down come first.
  play(Play::FLAWLESS, p.flawless, &p.windows);
  judge.Flawless(p, broken);
  std::set<int> fresh;
  for (int kind : WallKinds(level))
    if (!wallsBefore.count(kind)) fresh.insert(kind);
  judge.NewWalls(p, db, fresh, broken);
  if (!broken.empty()) return broken;

  const bool holdCounted = judge.holdCounted();
  // A share of 0 asks for no misses, so it leaves the bait check out. Any larger one asks this
  // level to miss outright: 0.75 lets 2 of 8 levels be caught in ProveLevels, but none here.
  const bool holdBait = holdCounted && p.baitLevel && rules.holdMissBaitShare && *rules.holdMissBaitShare > 0.0f;
  if (holdCounted && (p.hasRails || holdBait)) {
    // One play serves two rules, the fall on rails and the missed bait; HoldTallOnRails adds
    // nothing on a level without rails.
    play(Play::HOLD_TALL, p.holdTall);
    judge.HoldTallOnRails(p, broken);
    if (holdBait && p.holdTall.bait)
      broken.push_back("holding the tall shape from the start catches the bait; from level " +
                       std::to_string(*rules.holdFromLevel) + " on a held shape must miss it");
    if (!broken.empty()) return broken;
  }
  if (holdBait) {
    play(Play::HOLD_WIDE, p.holdWide);
    if (p.holdWide.bait)
      broken.push_back("holding the wide shape from the start catches the bait; from level " +
                       std::to_string(*rules.holdFromLevel) + " on a held shape must miss it");
    if (!broken.empty()) return broken;
  }
  // Stricter than in ProveLevels: at 7 per ten levels, three idle finishes in a run of ten pass
  // there, while here the level must fail the idle player. At 0 the play is skipped.
  if (number >= rules.idleFallsFromLevel && rules.idleFallsPerTenLevels > 0) {
    play(Play::IDLE, p.idle);
    if (p.idle.finished())
      broken.push_back("the idle player finishes it; from level " + std::to_string(rules.idleFallsFromLevel) +
                       " on it must fail on at least " + std::to_string(rules.idleFallsPerTenLevels) + " of every 10");
    if (!broken.empty()) return broken;
  }
  if (p.twoHitsPlayed) {
    play(Play::TWO_HITS, p.twoHits);
    judge.TwoHits(p, broken);
    if (!broken.empty()) return broken;
  }
  play(Play::PLAYER, p.player);
  judge.Player(p, broken);
  return broken;
}
