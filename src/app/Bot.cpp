// The bot: the autopilot's drags sent through the drag surface, as a finger would, and the
// autoplay command that plays levels with it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "app/Commands.h"
#include "app/Driver.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/AutoPilot.h"
#include "runners/PlayerController.h"

namespace {

// Keeps one pilot per game; a relaunch builds a new game, so the pilot follows it.
struct BotState {
  const Game* game = nullptr;
  std::unique_ptr<AutoPilot> pilot;
};

void BotFrame(Driver& driver, BotState& state) {
  Game& game = driver.game();
  if (state.game != &game) {
    state.pilot = std::make_unique<AutoPilot>(*game.refs().player, *game.refs().level);
    state.game = &game;
  }
  GameController* g = game.refs().game;
  if (g->gameStage == GameStage::START) {
    if (!g->shopOpen && !g->settingsOpen) driver.SendDrag(0.0f, 1.0f);  // a touch starts the run
    return;
  }
  if (g->gameStage != GameStage::GAME) {
    driver.Release();
    return;
  }
  float dy = state.pilot->Step();
  if (dy != 0.0f)
    driver.SendDrag(0.0f, dy);
  else
    driver.Release();
}

}  // namespace

void InstallBot(Driver& driver) {
  auto state = std::make_shared<BotState>();
  driver.SetBot([state](Driver& d) { BotFrame(d, *state); });
}

// ---- squish-run autoplay -------------------------------------------------------------------

int CommandAutoplay(const Args& args) {
  HeadlessOptions options;
  int levels = 3;
  int startLevel = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "autoplay: %s needs a value (--levels N, --from LEVEL, --seed S, --content DIR)\n",
                   a.c_str());
      return 2;
    }
    const std::string& v = args[++i];
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    bool number = !v.empty() && *end == '\0';
    if (a == "--levels" && number && n > 0)
      levels = int(n);
    else if (a == "--from" && number && n >= 0)
      startLevel = int(n);
    else if (a == "--seed" && number && n >= 0)
      options.seed = uint64_t(n);
    else if (a == "--content")
      options.contentDir = v;
    else {
      std::fprintf(stderr, "autoplay: bad option %s %s (--levels N, --from LEVEL, --seed S, --content DIR)\n",
                   a.c_str(), v.c_str());
      return 2;
    }
  }
  std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("squish-run-autoplay-" + std::to_string(::getpid()));
  std::filesystem::remove_all(temp);
  std::filesystem::create_directories(temp);
  options.dataDir = temp.string();
  AutoplaySummary summary;
  int code = RunAutoplay(options, startLevel, levels, std::cout, summary) ? 0 : 1;
  std::filesystem::remove_all(temp);
  return code;
}

bool RunAutoplay(const HeadlessOptions& options, int startLevel, int levels, std::ostream& out,
                 AutoplaySummary& summary) {
  Driver driver(options, out);
  InstallBot(driver);
  std::string error;
  if (!driver.Launch(error)) {
    out << "autoplay: " << error << "\n";
    return false;
  }
  Game& game = driver.game();
  GameController* g = game.refs().game;
  // The saved level decides where the first set-up starts.
  int count = int(game.content().levelDatabase.levels.size());
  game.world().services().store->SetInt("Level", startLevel % count);
  driver.Frames(1);
  driver.SetBotActive(true);
  const int maxFrames = 60 * 300;  // five simulated minutes is far longer than any level
  for (int played = 0; played < levels; ++played) {
    int level = g->currentLevel;
    int hits = 0, falls = 0, frames = 0;
    int gemsBefore = g->gemsCount;
    bool wasHitting = false;
    const char* outcome = "timeout";
    while (frames < maxFrames) {
      driver.Frames(1);
      ++frames;
      bool hitting = game.refs().player->hittingObstacle;
      if (hitting && !wasHitting) ++hits;
      wasHitting = hitting;
      if (g->gameStage == GameStage::FINISH) {
        outcome = "finished";
        break;
      }
      if (g->gameStage == GameStage::GAME_OVER) {
        ++falls;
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
    if (std::strcmp(outcome, "finished") != 0) summary.failedLevels.push_back(level);
    g->NextLevel(false);
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "summary: %d of %d levels finished, wall hits %d, falls %d, gems %d, baits caught %d, %.1f s\n",
                summary.finished, summary.played, summary.hits, summary.falls, summary.gems, summary.baits,
                summary.seconds);
  out << line;
  return summary.finished == summary.played;
}
