// The bot: the autopilot's drags sent through the drag surface, as a finger would, and the
// autoplay command that plays levels with it.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "app/Commands.h"
#include "app/Driver.h"
#include "app/Options.h"
#include "app/ScratchFolder.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/AutoPilot.h"
#include "runners/PlayerController.h"

namespace {

// Keeps one pilot per game; a relaunch builds a new game, so the pilot follows it.
struct BotState {
  const Game* game = nullptr;
  // Empty until the first BotFrame, which builds it because the null game above matches no real
  // one.
  std::optional<AutoPilot> pilot;  // made afresh in place: a new run costs no allocation
};

void BotFrame(Driver& driver, BotState& state) {
  Game& game = driver.game();
  // The pilot is built from this game's own player and level, so one made for an earlier game has
  // to be replaced before Step can run.
  if (state.game != &game) {
    state.pilot.emplace(*game.refs().player, *game.refs().level);
    state.game = &game;
  }
  GameController* g = game.refs().game;
  if (g->gameStage == GameStage::START) {
    // A new run: nothing the pilot held for the last level's walls holds here.
    state.pilot.emplace(*game.refs().player, *game.refs().level);
    // With the shop or the settings open nothing is sent, and the run waits in START until both
    // are closed.
    if (!g->shopOpen && !g->settingsOpen) driver.SendDrag(0.0f, 1.0f);  // a touch starts the run
    return;
  }
  // Outside a run the finger is lifted, so a drag begun in GAME is not held on through the finish
  // or a fall.
  if (g->gameStage != GameStage::GAME) {
    driver.Release();
    return;
  }
  // Step is asked once per call and only during GAME; exactly 0 means no drag is wanted, which
  // lifts the finger.
  float dy = state.pilot->Step();
  if (dy != 0.0f)
    driver.SendDrag(0.0f, dy);
  else
    driver.Release();
}

}  // namespace

void InstallBot(Driver& driver) {
  // Shared, so that the callback owns the state after this function returns and copies of the
  // callback still use one pilot.
  auto state = std::make_shared<BotState>();
  driver.SetBot([state](Driver& d) { BotFrame(d, *state); });
}

// ---- squish-run autoplay -------------------------------------------------------------------

int CommandAutoplay(const Args& args) {
  CommandOptions parsed;
  parsed.levels = DEFAULT_AUTOPLAY_LEVELS;
  std::string error;
  if (!ParseCommandOptions("autoplay", args, {"--levels", "--from", "--seed", "--content", "--data"}, parsed, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  HeadlessOptions options;
  options.contentDir = parsed.play.contentDir;
  options.seed = parsed.play.seed;
  options.dataDir = parsed.play.dataDir;
  // Declared before the driver, so it is destroyed after it: the temporary folder outlasts the
  // game that saves into it.
  std::optional<ScratchFolder> scratch;
  if (!parsed.dataGiven) options.dataDir = scratch.emplace("autoplay").path();
  Driver driver(options, std::cout);
  InstallBot(driver);
  if (!driver.Launch(error)) {
    std::fprintf(stderr, "squish-run autoplay: %s\n", error.c_str());
    return 1;
  }
  int count = int(driver.game().content().levelDatabase.levels.size());
  // The level count is known only after the launch, so this bad argument is caught here, yet exits
  // with 2 like the parsing errors.
  if (parsed.from > count) {
    std::fprintf(stderr, "squish-run autoplay: --from %d is past the last level (levels 1 to %d)\n", parsed.from,
                 count);
    return 2;
  }
  AutoplaySummary summary;
  // --from counts from 1 and RunAutoplay from 0: --from 5 starts at index 4.
  return RunAutoplay(driver, parsed.from - 1, parsed.levels, std::cout, summary) ? 0 : 1;
}

bool RunAutoplay(const HeadlessOptions& options, int startLevel, int levels, std::ostream& out,
                 AutoplaySummary& summary, std::ostream& err) {
  Driver driver(options, out);
  InstallBot(driver);
  std::string error;
  if (!driver.Launch(error)) {
    err << "autoplay: " << error << "\n";
    return false;
  }
  return RunAutoplay(driver, startLevel, levels, out, summary);
}

// Expects a launched driver with the bot installed. The figures are added to summary without
// clearing it, and the result compares its totals, so a summary used before carries its old levels
// into both.
bool RunAutoplay(Driver& driver, int startLevel, int levels, std::ostream& out, AutoplaySummary& summary) {
  Game& game = driver.game();
  GameController* g = game.refs().game;
  // The saved level decides where the first set-up starts.
  int count = int(game.content().levelDatabase.levels.size());
  // A start past the end wraps round: index 32 of 30 levels starts at index 2.
  game.world().services().store->SetInt("Level", startLevel % count);
  driver.Frames(1);
  driver.SetBotActive(true);
  // 18000 frames at 60 a second; a level that uses them up keeps the outcome "timeout".
  const int maxFrames = 60 * 300;  // five simulated minutes is far longer than any level
  for (int played = 0; played < levels; ++played) {
    int level = g->currentLevel;
    int hits = 0, falls = 0, frames = 0;
    // The game's count runs on across levels, so a level's gems are a difference: 120 before and
    // 134 after give 14.
    int gemsBefore = g->gemsCount;
    bool wasHitting = false;
    const char* outcome = "timeout";
    while (frames < maxFrames) {
      driver.Frames(1);
      ++frames;
      bool hitting = game.refs().player->hittingObstacle;
      // Only the change from clear to touching counts: frames reading no, yes, yes, no, yes make
      // two hits.
      if (hitting && !wasHitting) ++hits;
      wasHitting = hitting;
      if (g->gameStage == GameStage::FINISH) {
        outcome = "finished";
        break;
      }
      if (g->gameStage == GameStage::GAME_OVER) {
        ++falls;
        // The third fall ends the level, so at most two revives are given, and the frames after
        // them still count towards the same limit.
        if (falls >= 3) {
          outcome = "failed";
          break;
        }
        g->Revive();  // as a watched revive video would
      }
    }
    bool bait = g->catchedBait;
    bool rush = g->GetCurrentLevelType() == Level::LevelType::GEM_RUSH;
    double seconds = frames / 60.0;
    char line[256];
    std::snprintf(line, sizeof line, "level %2d %-10s %-8s wall hits %d, falls %d, gems %d, bait %s, %.1f s\n",
                  level + 1, rush ? "GEM_RUSH" : "JELLY_RUSH", outcome, hits, falls, g->gemsCount - gemsBefore,
                  rush ? "-" : bait ? "caught" : "missed", seconds);
    out << line;
    ++summary.played;
    summary.finished += std::strcmp(outcome, "finished") == 0;
    summary.hits += hits;
    summary.falls += falls;
    summary.gems += g->gemsCount - gemsBefore;
    summary.baits += bait ? 1 : 0;
    summary.seconds += seconds;
    // Holds indices from 0, one less than the number printed, for timeouts as well as failures.
    if (std::strcmp(outcome, "finished") != 0) summary.failedLevels.push_back(level);
    // Called whatever the outcome, so a failed level does not stop the rest; the figures above are
    // read first, while they still belong to this play.
    g->NextLevel(false);
    driver.ForgetRecords();
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "summary: %d of %d levels finished, wall hits %d, falls %d, gems %d, baits caught %d, %.1f s\n",
                summary.finished, summary.played, summary.hits, summary.falls, summary.gems, summary.baits,
                summary.seconds);
  out << line;
  // Also true when no level was played, as 0 equals 0.
  return summary.finished == summary.played;
}
