#pragma once
// A headless game with the real physics for the runners' tests, on the shipped content or on a
// content folder of its own whose level list the test writes; plus the test bot that drives the
// player through MouseDragHandler with the AutoPilot, as a finger would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/AutoPilot.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "scene/RunnerTemplates.h"

namespace runners_test {

constexpr float STEP = Time::FIXED_DELTA;

// A copy of the shipped content with the level list replaced, in a folder removed on destruction.
class ContentFolder {
 public:
  explicit ContentFolder(const std::string& levelsJson) {
    static int counter = 0;
    dir_ = (std::filesystem::temp_directory_path() /
            ("squish-runners-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::copy(SQUISH_RUN_ASSETS, dir_, std::filesystem::copy_options::recursive);
    std::ofstream(dir_ + "/levels.json") << levelsJson;
  }
  ~ContentFolder() { std::filesystem::remove_all(dir_); }
  ContentFolder(const ContentFolder&) = delete;
  ContentFolder& operator=(const ContentFolder&) = delete;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// One level of the form {"type": ..., "baitID": 0, "blocks": [...]}, blocks written as JSON.
inline std::string LevelJson(const std::string& type, const std::vector<std::string>& blocks) {
  std::string s = "{\"type\": \"" + type + "\", \"baitID\": 0, \"blocks\": [";
  for (size_t i = 0; i < blocks.size(); ++i) s += (i ? ", " : "") + blocks[i];
  return s + "]}";
}
inline std::string BlockJson(const std::string& type) { return "{\"type\": \"" + type + "\"}"; }
inline std::string WallsJson(int obstacleId, int count) {
  return "{\"type\": \"STRAIGHT_LINE\", \"obstacleID\": " + std::to_string(obstacleId) +
         ", \"ammountOfObstacles\": " + std::to_string(count) + "}";
}
// The index of a shipped wall kind by its name, so the tests do not depend on the table's order.
inline int WallId(const std::string& name) {
  std::ifstream in(std::string(SQUISH_RUN_ASSETS) + "/obstacles.json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, true, true);
  const auto& list = j.at("obstacles");
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].at("name") == name) return int(i);
  ADD_FAILURE() << "no wall kind " << name;
  return 0;
}
inline std::string LevelsJson(const std::vector<std::string>& levels) {
  std::string s = "{\"levels\": [";
  for (size_t i = 0; i < levels.size(); ++i) s += (i ? ", " : "") + levels[i];
  return s + "]}";
}

struct RunnerTest : ::testing::Test {
  std::unique_ptr<ContentFolder> folder;
  std::unique_ptr<Game> game;
  GameController* g = nullptr;
  PlayerController* player = nullptr;
  LevelController* level = nullptr;
  BaitController* bait = nullptr;
  CameraController* camera = nullptr;
  MouseDragHandler* drag = nullptr;
  std::unique_ptr<AutoPilot> pilot;

  // The shipped content at the given level.
  void Launch(int levelIndex = 0) { Start(SQUISH_RUN_ASSETS, levelIndex); }
  // A content folder of the given levels (LevelsJson(...)), at the first.
  void LaunchWith(const std::string& levelsJson, int levelIndex = 0) {
    folder = std::make_unique<ContentFolder>(levelsJson);
    Start(folder->dir(), levelIndex);
  }

  World& world() { return game->world(); }
  const LevelDatabase& db() { return game->content().levelDatabase; }
  Rigidbody* body() { return player->object()->GetComponent<Rigidbody>(); }
  Vec3 position() { return player->object()->position(); }
  float width() { return player->object()->localScale().x; }

  // One physics step and one frame.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world().Tick(STEP);
  }
  void Seconds(float s) { Step(int(s / STEP + 0.5f)); }

  // Steps until the predicate holds or the time runs out; whether it held.
  template <class Pred>
  bool StepUntil(Pred pred, float maxSeconds) {
    for (int i = 0; i < int(maxSeconds / STEP); ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

  // The test bot: the AutoPilot's drag every step, sent as a finger's drag would be.
  void BotStep() {
    if (!pilot) pilot = std::make_unique<AutoPilot>(*player, *level);
    float dy = pilot->Step();
    if (dy != 0.0f) drag->Drag(dy);
    Step();
  }
  // Starts the run with the bot's first drag and drives it until the stage leaves GAME; counts
  // the bounces on the way.
  int bounces = 0;
  bool RunWithBot(float maxSeconds) {
    drag->Drag(1.0f);
    bool wasHit = false;
    for (int i = 0; i < int(maxSeconds / STEP) && g->gameStage == GameStage::GAME; ++i) {
      BotStep();
      if (player->hittingObstacle && !wasHit) ++bounces;
      wasHit = player->hittingObstacle;
    }
    return g->gameStage != GameStage::GAME;
  }

  // Drags until the width scale is w (the run must be in GAME).
  void SqueezeTo(float w) { drag->Drag(AutoPilot::DragFor(width(), w, player->scalingSpeed)); }

  // Tells the player it touched o, as the physics would; it acts a step later.
  void Touch(SceneObject* o) {
    Contact c;
    c.otherObject = o;
    c.otherCollider = o->GetComponent<BoxCollider>();
    c.ownCollider = player->object()->GetComponent<BoxCollider>();
    player->OnTriggerEnter(c);
  }
  // The wall of cubes the run is heading for.
  SceneObject* NextWall() {
    SceneObject* holder = level->GetObstacleContainer(level->nextObstacleBlockIndex);
    if (!holder) return nullptr;
    for (SceneObject* w : holder->children())
      if (w->activeSelf() && w->tag == "Obstacle") return w;
    return nullptr;
  }

  int FirstLevelOf(Level::LevelType type) {
    for (size_t i = 0; i < db().levels.size(); ++i)
      if (db().levels[i].type == type) return int(i);
    return -1;
  }

 private:
  void Start(const std::string& contentDir, int levelIndex) {
    HeadlessOptions o;
    o.contentDir = contentDir;
    o.drawn = true;  // the runners' tests look at what a window shows too (flashes, faces, bursts)
    std::vector<std::string> errors;
    game = CreateHeadlessGame(o, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    world().services().store->SetInt("Level", levelIndex);
    world().StepFrames(1);  // start-up: saved progress, the first level set-up
    SceneRefs& r = game->refs();
    g = r.game;
    player = r.player;
    level = r.level;
    bait = r.bait;
    camera = r.camera;
    for (SceneObject* root : world().roots()) {
      SceneObject* s = root->name == RunnerTemplates::DRAG_SURFACE ? root : root->FindDeep(RunnerTemplates::DRAG_SURFACE);
      if (s && (drag = s->GetComponent<MouseDragHandler>())) break;
    }
    ASSERT_NE(drag, nullptr) << "the drag surface carries the drag handler";
    ASSERT_EQ(g->currentLevel, levelIndex);
  }
};

}  // namespace runners_test
