#include "scene/GameScene.h"

#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "game/Inititalizer.h"
#include "level/LevelController.h"
#include "platform/Camera.h"
#include "platform/Canvas.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/RawImage.h"
#include "platform/RectTransform.h"
#include "platform/World.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/PlayerController.h"
#include "screens/UIController.h"

namespace {

MaterialPtr TrackMaterial(const char* name, const char* property) {
  MaterialPtr m = Material::Create(name, "Track");
  m->SetColor(property, Color::White());
  return m;
}

// A soft body in the skin's colour; the character's full model comes with the runners.
SceneObject* BuildSkinModel(World& world, const Skin& skin) {
  SceneObject* root = world.CreateObject(skin.prefab);
  SceneObject* body = world.CreateObject("Body", root);
  body->SetLocalPosition({0.0f, 0.5f, 0.0f});
  MaterialPtr m = Material::Create(skin.name, "Character");
  m->SetColor("_main_color", skin.color);
  body->AddComponent<MeshRenderer>(Mesh::RoundedBox(Vec3(1.0f), 0.35f, 4), m);
  return root;
}

SceneObject* BuildBaitModel(World& world, const Bait& bait) {
  SceneObject* root = world.CreateObject(bait.prefab);
  SceneObject* body = world.CreateObject("Body", root);
  body->SetLocalPosition({0.0f, 0.4f, 0.0f});
  MaterialPtr m = Material::Create(bait.name, "Character");
  m->SetColor("_main_color", Color(1.0f, 0.85f, 0.2f));
  body->AddComponent<MeshRenderer>(Mesh::Sphere(0.4f), m);
  return root;
}

}  // namespace

void GameScene::RegisterTemplates(World& world, const GameContent& content) {
  for (const Skin& skin : content.levelDatabase.skins)
    if (!world.HasTemplate(skin.prefab))
      world.RegisterTemplate(skin.prefab, [skin](World& w) { return BuildSkinModel(w, skin); });
  for (const Bait& bait : content.levelDatabase.baits)
    if (!world.HasTemplate(bait.prefab))
      world.RegisterTemplate(bait.prefab, [bait](World& w) { return BuildBaitModel(w, bait); });
}

SceneRefs GameScene::Build(World& world, GameContent& content, const AudioSettings& audio) {
  World::LoadScope load(world);
  SceneRefs r;
  RegisterTemplates(world, content);

  // Starts the tween service before anything else wakes up.
  world.CreateObject("Inititalizer")->AddComponent<Inititalizer>();

  SceneObject* levelObject = world.CreateObject("LevelController");
  r.level = levelObject->AddComponent<LevelController>();
  r.levelContainer = world.CreateObject("Level");
  r.level->levelContainer = r.levelContainer;
  r.level->levelDatabase = &content.levelDatabase;
  r.level->projectDatabase = &content.projectDatabase;

  SceneObject* player = world.CreateObject("Player");
  r.player = player->AddComponent<PlayerController>();
  r.playerAnim = world.CreateObject("PlayerAnim", player);

  SceneObject* bait = world.CreateObject("Bait");
  r.bait = bait->AddComponent<BaitController>();
  r.baitAnim = world.CreateObject("BaitAnim", bait);

  SceneObject* cameraObject = world.CreateObject("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->AddComponent<Camera>()->fieldOfView = 60.0f;
  r.camera = cameraObject->AddComponent<CameraController>();

  // The in-game background sits on a canvas of its own behind everything.
  SceneObject* backgroundCanvas = world.CreateObject("Background Canvas");
  backgroundCanvas->AddComponent<Canvas>();
  SceneObject* backgroundImage = world.CreateObject("Gradient Background", backgroundCanvas);
  backgroundImage->AddComponent<RectTransform>()->size = {1080.0f, 1920.0f};
  RawImage* raw = backgroundImage->AddComponent<RawImage>();
  r.background = backgroundImage->AddComponent<GradientBackground>();
  r.background->backgroundImage = raw;

  SceneObject* ui = world.CreateObject("UI");
  r.ui = ui->AddComponent<UIController>();

  SceneObject* gameObject = world.CreateObject("GameController");
  GameController* g = gameObject->AddComponent<GameController>();
  r.game = g;
  g->audioSettings = &audio;
  g->levelDatabase = &content.levelDatabase;
  g->levelController = r.level;
  g->playerController = r.player;
  g->cameraController = r.camera;
  g->baitController = r.bait;
  g->gradientBackground = r.background;
  g->uiController = r.ui;
  g->gameSettings = &content.gameSettings;
  g->obstacleBody = TrackMaterial("obstacleBody", "_main_color");
  g->obstacleSurface = TrackMaterial("obstacleSurface", "_main_color");
  g->railBody = TrackMaterial("railBody", "_main_color");
  g->railSurface = TrackMaterial("railSurface", "_main_color");
  g->railPart = TrackMaterial("railPart", "_main_color");
  g->platformBody = TrackMaterial("platformBody", "_main_color");
  g->platformSurface = TrackMaterial("platformSurface", "_BaseColor");
  return r;
}
