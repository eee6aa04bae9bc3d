#pragma once
// A headless game for the screen tests, with the runners held still so that only the screens
// move: the tests call the game controller's stage changes themselves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/core/World.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "runners/BaitController.h"
#include "runners/PlayerController.h"
#include "screens/GameCanvasController.h"
#include "screens/GemRushComplete.h"
#include "screens/LevelCompleteController.h"
#include "screens/LevelFailedController.h"
#include "screens/SettingsController.h"
#include "screens/StartController.h"
#include "screens/UIController.h"

// A UI element's rectangle on the canvas.
struct Box {
  Vec2 lo, hi;
  bool Overlaps(const Box& o) const { return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y; }
};

inline Box CanvasBox(const RectTransform* r) {
  Mat4 m = r->LocalToCanvas();
  Vec2 a = r->rectMin(), b = r->rectMax();
  Box box{Vec2(1e9f), Vec2(-1e9f)};
  for (Vec2 p : {a, b, Vec2(a.x, b.y), Vec2(b.x, a.y)}) {
    Vec2 q(m * Vec4(p, 0.0f, 1.0f));
    box.lo = glm::min(box.lo, q);
    box.hi = glm::max(box.hi, q);
  }
  return box;
}

struct ScreensTest : ::testing::Test {
  std::unique_ptr<Game> game;
  GameController* g = nullptr;
  UIController* ui = nullptr;

  // Builds the game at a saved level; `before` edits the store before the first frame.
  void Launch(int level = 0, const std::function<void(KeyValueStore&)>& before = {}) {
    std::vector<std::string> errors;
    HeadlessOptions options;
    options.drawn = true;  // the screens' tests look at what a window shows too
    game = CreateHeadlessGame(options, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    game->world().services().store->SetInt("Level", level);
    if (before) before(*game->world().services().store);
    // The runners stand still: the tests end runs by calling Finish and GameOver.
    game->refs().player->SetEnabled(false);
    game->refs().bait->SetEnabled(false);
    game->world().StepFrames(1);
    g = game->refs().game;
    ui = game->refs().ui;
    ASSERT_EQ(g->currentLevel, level);
  }

  World& world() { return game->world(); }
  KeyValueStore& store() { return *world().services().store; }
  HeadlessAds& ads() { return *GetHeadlessAds(world()); }
  HeadlessAudio& audio() { return *GetHeadlessAudio(world()); }
  GameSettings& economy() { return game->content().gameSettings; }
  const LevelDatabase& db() { return game->content().levelDatabase; }
  void Step(float seconds) { world().StepSeconds(seconds); }

  int FirstLevelOf(Level::LevelType type) {
    for (size_t i = 0; i < db().levels.size(); ++i)
      if (db().levels[i].type == type) return int(i);
    return -1;
  }

  // Presses an active button by its object's name, as the pointer would; fails the test when
  // there is none.
  void Press(const std::string& name) {
    SceneObject* o = world().Find(name);
    ASSERT_NE(o, nullptr) << name << " is not active";
    Button* b = o->GetComponent<Button>();
    ASSERT_NE(b, nullptr) << name << " is no button";
    ASSERT_TRUE(b->IsInteractable()) << name;
    b->Click();
  }
  bool Up(Component* c) { return c && c->object()->activeInHierarchy(); }
  bool Up(SceneObject* o) { return o && o->activeInHierarchy(); }

  // Starts a run and waits until the HUD is up.
  void StartRun() {
    g->StartGame();
    Step(0.6f);
    ASSERT_EQ(ui->ActiveScreen(), "game");
  }
};
