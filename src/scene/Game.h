#pragma once
// The game as a front end sees it: create, advance one frame, reach the scene, destroy. It never
// loops by itself, so a desktop window, a browser page or a headless driver can all run it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"
#include "platform/core/World.h"
#include "scene/GameScene.h"

class Game {
 public:
  struct Options {
    std::string contentDir = SQUISH_RUN_ASSETS;
    uint64_t seed = 1;
  };
  // Fills the world's services and physics before the scene is built.
  using Installer = std::function<void(World&)>;

  // Loads and checks the content, then builds the scene. On bad content returns nullptr with
  // every problem in `errors` (file, JSON path, message).
  static std::unique_ptr<Game> Create(const Options& options, const Installer& install,
                                      std::vector<std::string>& errors);
  ~Game();

  void Advance(float dt) { world_->Tick(dt); }
  World& world() { return *world_; }
  SceneRefs& refs() { return refs_; }
  GameContent& content() { return *content_; }

 private:
  Game() = default;
  // Content outlives the world, whose components point into it.
  std::unique_ptr<GameContent> content_;
  AudioSettings audio_;
  std::unique_ptr<World> world_;
  SceneRefs refs_;
};
