/*
 * Builds a Game without a window: CreateHeadlessGame fills the game's options, and Game::Create
 * gets a callback that installs the services on the new world. The recording services go in first,
 * then tweens, pools and physics, and last the stores of a data folder, which take the place of
 * those already there. Problems come back as text in errors beside a nullptr.
 */
#include "app/HeadlessGame.h"

#include "platform/core/PoolService.h"
#include "platform/physics/bullet/BulletPhysics.h"
#include "platform/services/AdSettingsLoader.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/TweenService.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/sqlite/SqliteStores.h"

void InstallEngineServices(World& world) {
  world.services().tweens = std::make_unique<TweenService>(world);
  world.services().pools = std::make_unique<PoolService>(world);
  world.SetPhysics(CreateBulletPhysics(world));
}

SavedProgress InstallSavedProgress(World& world, const std::string& dataDir) {
  SavedProgress saved;
  if (dataDir.empty()) return saved;
  std::string folder, why;
  if (!DataFolder::Locate(dataDir, folder, why)) world.log().Warning("saved progress: " + why);
  SqliteStores stores = OpenSqliteStores(dataDir, world.log());
  world.services().store = std::move(stores.store);
  world.services().settings = std::move(stores.settings);
  world.services().bestRuns = std::move(stores.bestRuns);
  saved.inUse = stores.inUse;
  return saved;
}

std::unique_ptr<Game> CreateHeadlessGame(const HeadlessOptions& options, std::vector<std::string>& errors) {
  Game::Options go;
  go.contentDir = options.contentDir;
  go.seed = options.seed;
  AdSettings ads;
  if (options.contentAds) {
    std::string why;
    // The adverts file is read before the game is built, so a broken one costs no build; its
    // settings are handed over in the callback below.
    if (!LoadAdSettings(options.contentDir + "/ads.json", ads, why)) {
      errors.push_back(why);
      return nullptr;
    }
  }
  go.loaded = options.loaded;
  // Filled in by the callback while Game::Create runs and read after it, so it has to outlive that
  // call.
  SavedProgress saved;
  std::unique_ptr<Game> game = Game::Create(
      go,
      [&options, &ads, &saved](World& world) {
        if (options.quietLog) {
          world.log().SetStderr(false);
          world.log().SetCapture(true);
        }
        InstallHeadlessServices(world, options.contentDir);
        world.services().nothingDrawn = !options.drawn;
        if (options.contentAds) GetHeadlessAds(world)->SetSettings(ads);
        InstallEngineServices(world);
        saved = InstallSavedProgress(world, options.dataDir);
      },
      errors);
  if (game && saved.inUse) {
    errors.push_back("the data folder " + options.dataDir +
                     " is in use: another copy of the game has its saved progress open, and this run would keep "
                     "nothing (close that copy, or give another --data folder)");
    return nullptr;
  }
  return game;
}
