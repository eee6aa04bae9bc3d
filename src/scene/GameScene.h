#pragma once
// The game's scene, as an editor would author it: every object, its components and the references
// between them, the shared track materials and the object templates.
#include <string>

#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"
#include "platform/render/Material.h"

class World;
class SceneObject;
class GameController;
class LevelController;
class PlayerController;
class BaitController;
class CameraController;
class GradientBackground;
class UIController;

// The objects a front end, a test or the driver reaches into.
struct SceneRefs {
  GameController* game = nullptr;
  LevelController* level = nullptr;
  PlayerController* player = nullptr;
  BaitController* bait = nullptr;
  CameraController* camera = nullptr;
  GradientBackground* background = nullptr;
  UIController* ui = nullptr;
  SceneObject* levelContainer = nullptr;
  SceneObject* playerAnim = nullptr;
  SceneObject* baitAnim = nullptr;
};

class GameScene {
 public:
  // Builds the scene into the world, whose services (and physics) are installed already. The
  // content and the audio settings must outlive the world. Awake calls run when this returns.
  static SceneRefs Build(World& world, GameContent& content, const AudioSettings& audio);

  // Registers the templates the content names: skin and bait models.
  static void RegisterTemplates(World& world, const GameContent& content);
};
