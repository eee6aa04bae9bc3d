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
  // Content read once and shared by several games in turn (a tool that plays every level many
  // times reads the folder once).
  struct LoadedContent {
    GameContent content;
    AudioSettings audio;
  };
  struct Options {
    std::string contentDir = SQUISH_RUN_ASSETS;
    uint64_t seed = 1;
    // When set, the game plays this content and reads nothing from contentDir.
    std::shared_ptr<LoadedContent> loaded;
  };
  // Fills the world's services and physics before the scene is built.
  using Installer = std::function<void(World&)>;

  // Reads and checks a content folder: nullptr with every problem (file, JSON path, message).
  static std::shared_ptr<LoadedContent> Load(const std::string& contentDir, std::vector<std::string>& errors);
  // Loads and checks the content (unless given loaded), then builds the scene. On bad content returns nullptr with
  // every problem in `errors` (file, JSON path, message).
  static std::unique_ptr<Game> Create(const Options& options, const Installer& install,
                                      std::vector<std::string>& errors);
  ~Game();

  void Advance(float dt) { world_->Tick(dt); }
  World& world() { return *world_; }
  SceneRefs& refs() { return refs_; }
  GameContent& content() { return content_->content; }

 private:
  Game() = default;
  // Content outlives the world, whose components point into it.
  std::shared_ptr<LoadedContent> content_;
  std::unique_ptr<World> world_;
  SceneRefs refs_;
};
