#pragma once
// The ghost of the player's best run of a level. Every physics step of a run it notes where the
// character is; when the run reaches the finish with more gems than the level's best run, or as
// many in less time, the run becomes the level's best in the saved progress (BestRunStore). When
// the level is played again, a translucent copy of that run's character (its skin's model) runs
// the best run from the same start moment, drawn only, and is gone at the finish.
//
// Drawn only: the ghost has no body or collider, reads the run without writing to it and never
// draws from the game's generator, so a run plays out the same with or without it. It is drawn
// blended after the track and the character: where the two overlap, the character hides it;
// where it comes between the camera and the character, or close to the camera, it fades out.
// The settings' GHOST switch (IS_GHOST in the store, shown unless 0) turns it off; runs are kept
// either way.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/storage/BestRunStore.h"
#include "runners/GhostPath.h"

class GameController;
class KeyValueStore;
class LevelDatabase;
class PlayerController;

class GhostRunner : public Component {
 public:
  static constexpr const char* NAME = "Ghost";
  static constexpr const char* BODY = "Ghost Body";  // holds the model, placed on the path each frame
  static constexpr const char* IS_GHOST = "isGhost";
  // The ghost at its most visible, and how it comes and goes.
  static constexpr float OPACITY = 0.6f;
  static constexpr float FADE_IN = 0.25f;   // seconds from the start
  static constexpr float FADE_OUT = 0.3f;   // seconds before the finish
  // Nearer the camera than this it is gone, and from the second distance on it is whole.
  static constexpr float CAMERA_GONE = 1.5f, CAMERA_CLEAR = 4.0f;
  // Whole while it is no nearer the camera than the character, gone this much nearer: the front
  // of a ghost that trails by more would show over the character.
  static constexpr float BEHIND_GONE = 0.25f;
  // The ghost's size against the character's.
  static constexpr float INSET = 0.95f;
  // Blended, after the guide's beam and plate (RENDER_QUEUE_TRANSPARENT and one more): a ghost
  // ahead runs inside the beam, which would otherwise wash it out. Its materials take this queue
  // and the next few, one each.
  static constexpr int QUEUE = Material::RENDER_QUEUE_TRANSPARENT + 5;
  // Pulled part of the way to white, so it reads as a ghost of the skin rather than the skin.
  static constexpr float PALE = 0.1f;
  static constexpr float GLOW = 0.6f;

  // Wired by Build.
  PlayerController* player = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  SceneObject* cameraObject = nullptr;  // for the fade near the lens
  // When set, gives the replay recording of the run that has just finished; it is kept with the
  // run when the run becomes the level's best. Unset, the recording stays empty.
  std::function<std::string()> recordingOfRun;

  // Builds the ghost's object and hooks it to the game's level set-up.
  static GhostRunner* Build(World& world, GameController* game, PlayerController* player,
                            const LevelDatabase& levels, SceneObject* cameraObject);

  // Whether the player wants ghosts (the settings switch; on unless stored as 0).
  static bool Enabled(const KeyValueStore& store);
  // Whether a finished run of gems in timeMs beats the kept one: more gems, or as many in less time.
  static bool Better(int gems, int timeMs, const BestRun& kept);

  // The game set a level up (the first, the next, a restart): the run so far is over, and the
  // ghost of this level's best run, if it has one, waits for the start.
  void LevelSetUp();
  // Stores a recording with the run that has just become its level's best; false when the last
  // finished run did not (or the text is over the bound).
  bool KeepRecording(const std::string& text);

  uint8_t FrameCallbacks() const override { return FIXED_UPDATE | LATE_UPDATE; }
  void FixedUpdate() override;
  void LateUpdate() override;

  // What tests and tools look at.
  bool running() const { return running_; }       // the ghost of this level is on its way
  bool loaded() const { return loaded_; }         // this level has a best run that can be shown
  const GhostPath& path() const { return path_; }
  SceneObject* body() const { return body_; }
  float opacity() const { return opacity_; }
  // The level of the last finished run when it became the level's best, until the next run
  // starts; -1 otherwise.
  int keptLevel() const { return keptLevel_; }

 private:
  void Finish();
  // The level's best run as a path to show, or false (said once in the log when it is damaged).
  bool Load(int level);
  // Whether kept is a run of this version of its level whose path can be read (into path).
  bool Readable(const BestRun& kept, int level, GhostPath& path, std::string* why) const;
  void DressModel(const std::string& skinKey);
  void Show(bool on);
  void ApplyOpacity(float opacity);

  SceneObject* body_ = nullptr;
  SceneObject* model_ = nullptr;
  std::string modelSkin_;
  struct GhostMaterial {
    MaterialPtr material;
    std::string property;
    Color colour;
  };
  std::vector<GhostMaterial> materials_;

  GhostPath path_;
  bool loaded_ = false;
  bool armed_ = false;      // set up, waiting for the run to start
  bool recording_ = false;  // a run is under way
  bool running_ = false;    // its ghost is shown
  uint64_t startStep_ = 0;
  int runLevel_ = -1;
  int keptLevel_ = -1;
  float opacity_ = -1.0f;
  std::vector<GhostPose> steps_;
  BestRun scratchRun_;
  GhostPath scratchPath_;
  mutable std::string scratchWhy_;
  std::set<int> reported_;  // levels whose damaged run has been said in the log
};
