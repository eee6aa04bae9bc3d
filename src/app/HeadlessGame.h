#pragma once
// Headless games for tests, tools and the driver: recording services, tweens, pools and, when
// asked, saved progress on SQLite in a folder.
#include <memory>
#include <string>
#include <vector>

#include "scene/Game.h"

struct HeadlessOptions {
  std::string contentDir = SQUISH_RUN_ASSETS;
  uint64_t seed = 1;
  std::string dataDir;   // empty: the stores live in memory
  bool quietLog = true;  // keep the log off stderr and capture it
  // The recorded adverts take their timings from the content's ads.json (a broken file is one of
  // the content's problems); otherwise the built-in ones, which a designer's edit cannot change.
  bool contentAds = false;
  std::shared_ptr<Game::LoadedContent> loaded;  // content already read: its files are not read again
  // A headless game draws nothing, so it leaves out what only the picture shows (flashes,
  // particles, faces...); true keeps that work going, for tests of what a window would show.
  bool drawn = false;
};

// Installs what every game needs beside the headless services: tweens, pools and physics.
void InstallEngineServices(World& world);

// What became of the saved progress.
struct SavedProgress {
  bool inUse = false;  // another copy of the game has it open: what is changed here is not kept
};

// Opens the saved progress in dataDir (made when missing) as the world's store, settings cache
// and best runs; a folder that cannot be made is a warning, and the stores fall back as OpenSqliteStores
// says. An empty dataDir leaves the stores as they are.
SavedProgress InstallSavedProgress(World& world, const std::string& dataDir);

// A headless game; nullptr with the problems in errors when the content is bad, or when the
// saved progress in dataDir is open in another copy of the game (a run there would keep nothing
// while seeming to).
std::unique_ptr<Game> CreateHeadlessGame(const HeadlessOptions& options, std::vector<std::string>& errors);
