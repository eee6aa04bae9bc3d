#pragma once
// The game as a front end sees it: create, advance one frame, pass pointer input, pause while the
// app is away, reach the scene, destroy. It never loops by itself, so a desktop window, a browser
// page or a headless driver can all run it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"
#include "platform/core/World.h"
#include "platform/ui/UIInput.h"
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

  // One frame of dt seconds; nothing while paused. The first frame after Resume is at most one
  // 1/60 s frame long, however long the front end's clock says it was: no lost time is caught up.
  void Advance(float dt);
  // Pointer presses, moves and releases in screen pixels (y up), for the UI.
  UIInput& input() { return *input_; }

  // The app went away (page hidden, window minimised): the game stops advancing where it is,
  // every pointer counts as lifted (a drag ends, nothing is clicked) and the sound stops. Saved
  // progress is written at the moment it changes, so nothing is left to write; a front end whose
  // storage must be made durable does so beside this.
  void Pause();
  // Back from Pause, on the same simulated moment; the sound comes back (unless still held).
  void Resume();
  bool paused() const { return paused_; }

  // Sound waits for the player's first gesture: a browser lets audio start only after one.
  // Effects due before it are dropped, not played late; music starts with the gesture.
  void HoldSoundUntilGesture();
  // A touch, click or key: releases held sound. Call before the event is passed on, so the sound
  // the event itself makes is heard.
  void Gesture();
  bool soundHeld() const { return soundHeld_; }

  World& world() { return *world_; }
  SceneRefs& refs() { return refs_; }
  GameContent& content() { return content_->content; }

 private:
  Game() = default;
  void ApplySoundPause();
  // Content outlives the world, whose components point into it.
  std::shared_ptr<LoadedContent> content_;
  std::unique_ptr<World> world_;
  std::unique_ptr<UIInput> input_;
  SceneRefs refs_;
  bool paused_ = false;
  bool resumed_ = false;  // the next frame is the first after a pause
  bool soundHeld_ = false;
};
