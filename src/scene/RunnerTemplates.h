#pragma once
// The runners as an editor would author them: the character (its body, collider, animator, the
// projection guide, trail and effects), the bait (its trigger, dodge holder, animator and
// effects), the follow camera, the physics layers the runners rely on, the skin and bait model
// templates, and the drag handler on the UI's drag surface. Every value comes from scene/Tuning.h.
#include <memory>

#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"
#include "platform/render/Animator.h"

class World;
class SceneObject;
class PlayerController;
class BaitController;
class CameraController;
class LevelController;
class MouseDragHandler;

struct RunnerRefs {
  PlayerController* player = nullptr;
  SceneObject* playerAnim = nullptr;
  BaitController* bait = nullptr;
  SceneObject* baitAnim = nullptr;
  CameraController* camera = nullptr;
};

class RunnerTemplates {
 public:
  // Names the scene and the tests find the runners' parts by.
  static constexpr const char* PLAYER = "Player";
  static constexpr const char* BAIT = "Bait";
  static constexpr const char* CAMERA = "Main Camera";
  static constexpr const char* DRAG_SURFACE = "DragSurface";
  static constexpr const char* DRAG_CANVAS = "Drag Canvas";

  // Registers the templates the content names: every skin's and every bait's model.
  static void RegisterTemplates(World& world, const GameContent& content);

  // Names the runners' physics layers and sets which of them collide (the world's physics must be
  // installed; without one nothing happens).
  static void SetUpPhysicsLayers(World& world);

  // Builds the character, the bait and the camera inside the caller's load scope and wires them to
  // each other and to the level controller. The content and audio settings must outlive the world.
  static RunnerRefs Build(World& world, const GameContent& content, const AudioSettings& audio,
                          LevelController* level);

  // Puts the drag handler on the UI's drag surface (the object named DragSurface, built with the
  // screens); when the scene has none, builds a full-screen one on a canvas of its own.
  static MouseDragHandler* WireDragSurface(World& world, PlayerController* player);

  // The animation set-ups: the character's (trigger "Start") and the bait's (flag "Game Start",
  // trigger "Finish", states "Bait Start Jump", "Transition", "BaitFinish").
  static std::shared_ptr<const AnimatorController> PlayerAnimations();
  static std::shared_ptr<const AnimatorController> BaitAnimations();
};
