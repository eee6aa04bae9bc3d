#include "scene/GameScene.h"

#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "game/Inititalizer.h"
#include "level/LevelController.h"
#include "level/SharedNames.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/GhostRunner.h"
#include "runners/HitEffects.h"
#include "runners/PlayerController.h"
#include "screens/GemPop.h"
#include "scene/LevelPools.h"
#include "scene/LevelTemplates.h"
#include "scene/RunnerTemplates.h"
#include "scene/ScreensScene.h"
#include "scene/ShopScene.h"
#include "scene/WorldScenery.h"
#include "screens/UIController.h"

namespace {

// White is only a starting colour. The material is handed to both the templates and the
// GameController, so its colour can be changed after the objects are built.
MaterialPtr TrackMaterial(const char* name, const char* property) {
  MaterialPtr m = Material::Create(name, "Track");
  m->SetColor(property, Color::White());
  return m;
}

}  // namespace

void GameScene::RegisterTemplates(World& world, const GameContent& content) {
  RunnerTemplates::RegisterTemplates(world, content);
}

SceneRefs GameScene::Build(World& world, GameContent& content, const AudioSettings& audio) {
  World::LoadScope load(world);
  SceneRefs r;
  // The shared track materials come first: the level templates draw with them.
  TrackMaterials track;
  track.obstacleBody = TrackMaterial("obstacleBody", Names::MAIN_COLOR);
  track.obstacleSurface = TrackMaterial("obstacleSurface", Names::MAIN_COLOR);
  track.railBody = TrackMaterial("railBody", Names::MAIN_COLOR);
  track.railSurface = TrackMaterial("railSurface", Names::MAIN_COLOR);
  track.railPart = TrackMaterial("railPart", Names::MAIN_COLOR);
  track.platformBody = TrackMaterial("platformBody", Names::MAIN_COLOR);
  track.platformSurface = TrackMaterial("platformSurface", "_BaseColor");
  // The world's trim, recoloured at each level set-up by the scenery.
  track.trimEdge = TrackMaterial("trimEdge", Names::MAIN_COLOR);
  track.trimUnderside = TrackMaterial("trimUnderside", Names::MAIN_COLOR);
  track.trimEdge->SetColor(Names::MAIN_COLOR, Color(0.86f, 0.88f, 0.92f));
  track.trimUnderside->SetColor(Names::MAIN_COLOR, Color(0.3f, 0.32f, 0.38f));
  RegisterTemplates(world, content);
  LevelTemplates::Register(world, content.projectDatabase, content.levelDatabase.obstacles, track);

  // Starts the tween service before anything else wakes up.
  world.CreateObject("Inititalizer")->AddComponent<Inititalizer>();

  SceneObject* levelObject = world.CreateObject("LevelController");
  r.level = levelObject->AddComponent<LevelController>();
  r.levelContainer = world.CreateObject("Level");
  r.level->levelContainer = r.levelContainer;
  r.level->levelDatabase = &content.levelDatabase;
  r.level->projectDatabase = &content.projectDatabase;

  RunnerRefs runners = RunnerTemplates::Build(world, content, audio, r.level);
  r.player = runners.player;
  r.playerAnim = runners.playerAnim;
  r.bait = runners.bait;
  r.baitAnim = runners.baitAnim;
  r.camera = runners.camera;

  // The in-game background sits on a canvas of its own behind everything.
  SceneObject* backgroundCanvas = world.CreateObject("Background Canvas");
  backgroundCanvas->AddComponent<Canvas>()->behindScene = true;
  SceneObject* backgroundImage = world.CreateObject("Gradient Background", backgroundCanvas);
  // It fills the canvas whatever the screen's shape: a tall phone's canvas is taller than 1920.
  RectTransform* backgroundRect = backgroundImage->AddComponent<RectTransform>();
  backgroundRect->stretchWidth = backgroundRect->stretchHeight = true;
  backgroundRect->size = {0.0f, 0.0f};
  RawImage* raw = backgroundImage->AddComponent<RawImage>();
  r.background = backgroundImage->AddComponent<GradientBackground>();
  r.background->backgroundImage = raw;

  WorldScenery::Build(world, content.levelDatabase, r.background, r.camera ? r.camera->object() : nullptr,
                      backgroundCanvas->GetComponent<Canvas>(), track.obstacleSurface, track.trimEdge,
                      track.trimUnderside);

  r.ui = ScreensScene::Build(world, content, audio);
  ShopScene::Build(world, content, audio, r.ui);
  RunnerTemplates::WireDragSurface(world, r.player);

  SceneObject* gameObject = world.CreateObject("GameController");
  GameController* g = gameObject->AddComponent<GameController>();
  r.game = g;
  g->audioSettings = &audio;
  g->levelDatabase = &content.levelDatabase;
  g->levelController = r.level;
  // The grow effects start from the skin the game has on at that moment.
  r.level->skinColor = [] { return GameController::instance ? GameController::instance->skin.color : Color::White(); };
  g->playerController = r.player;
  g->cameraController = r.camera;
  g->baitController = r.bait;
  g->gradientBackground = r.background;
  g->uiController = r.ui;
  g->gameSettings = &content.gameSettings;
  g->obstacleBody = track.obstacleBody;
  g->obstacleSurface = track.obstacleSurface;
  g->railBody = track.railBody;
  g->railSurface = track.railSurface;
  g->railPart = track.railPart;
  g->platformBody = track.platformBody;
  g->platformSurface = track.platformSurface;

  // Every block, wall and gem a level can need, made now so that no level change makes any.
  LevelPools::Create(world, LevelPools::Plan(content.levelDatabase, content.projectDatabase));

  // Drawn only: shakes, flashes and bursts of the run's moments.
  HitEffects* effects = HitEffects::Build(world, r.player, r.camera, r.bait);
  if (SceneObject* pops = r.ui && r.ui->defaultCanvas ? r.ui->defaultCanvas->FindDeep("Gem Pops") : nullptr)
    effects->gemPop = pops->GetComponent<GemPop>();
  // Last, so that its model's parts are never the ones a search by name finds first.
  GhostRunner::Build(world, g, r.player, content.levelDatabase, r.camera ? r.camera->object() : nullptr);
  return r;
}
