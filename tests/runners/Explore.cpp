/*
 * Plays a range of levels headlessly with the autopilot at the controls and prints how each run
 * goes, for a person to read. The environment picks the levels, from LEVELS up to but not
 * including LEVELS_TO, one level by default. Each level gets a game of its own, stepped until it
 * leaves the GAME stage or 6000 steps have gone by. How a run ends is printed, not judged: the
 * assertions cover only the creation of the game and its drag surface.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/Rigidbody.h"
#include "platform/KeyValueStore.h"
#include "platform/Time.h"
#include "runners/AutoPilot.h"
#include "runners/BaitController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "scene/RunnerTemplates.h"

static MouseDragHandler* FindDrag(World& w) {
  for (SceneObject* r : w.roots()) {
    SceneObject* s = r->name == "DragSurface" ? r : r->FindDeep("DragSurface");
    if (s) return s->GetComponent<MouseDragHandler>();
  }
  return nullptr;
}

TEST(Explore, Levels) {
  const char* env = getenv("LEVELS");
  int from = env ? atoi(env) : 0;
  const char* envTo = getenv("LEVELS_TO");
  int to = envTo ? atoi(envTo) : from + 1;
  bool verbose = getenv("VERBOSE") != nullptr;
  for (int li = from; li < to; ++li) {
    std::vector<std::string> errors;
    HeadlessOptions o;
    auto game = CreateHeadlessGame(o, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors[0]);
    // The level number goes into the store before the first frame is stepped, so that it is there
    // for whatever the game sets up in that frame.
    game->world().services().store->SetInt("Level", li);
    game->world().StepFrames(1);
    auto* g = game->refs().game;
    auto* p = game->refs().player;
    MouseDragHandler* drag = FindDrag(game->world());
    ASSERT_TRUE(drag);
    AutoPilot pilot(*p, *game->refs().level);
    if (getenv("MASS")) p->object()->GetComponent<Rigidbody>()->SetMass(atof(getenv("MASS")));
    if (getenv("DRAG")) p->object()->GetComponent<Rigidbody>()->SetDrag(atof(getenv("DRAG")));
    drag->Drag(1.0f);
    int steps = 0;
    int lastBlock = -1; int bounces = 0; int hitSince = 0; bool wasHit = false;
    for (; steps < 50 * 120 && g->gameStage == GameStage::GAME; ++steps) {
      float d = getenv("NOPILOT") ? 0.0f : pilot.Step();
      if (d != 0) drag->Drag(d);
      game->world().Tick(Time::FIXED_DELTA);
      if (p->hittingObstacle && !wasHit) { ++bounces; hitSince = steps; }
      // More than 150 steps (3 s) in one bounce are reported once: with hitSince at 1<<30 the
      // difference stays negative until a new bounce sets it again.
      if (p->hittingObstacle && steps - hitSince > 150) { printf("STUCK hitting at %.2f\n", steps*0.02); hitSince = 1<<30; }
      wasHit = p->hittingObstacle;
      if (verbose || p->currentBlock != lastBlock) {
        Vec3 pos = p->object()->position();
        printf("t=%.2f blk=%d pos=(%.2f %.2f %.2f) v=(%.2f %.2f %.2f) spd=%.2f w=%.2f turbo=%d hit=%d tgt=%.2f\n", steps * 0.02, p->currentBlock, pos.x, pos.y, pos.z,
               p->rb->velocity().x, p->rb->velocity().y, p->rb->velocity().z, p->currentSpeed, p->object()->localScale().x, g->turboLevel, p->hittingObstacle,
               pilot.target().value_or(-1));
        lastBlock = p->currentBlock;
      }
    }
    printf("level %d type %d stage %d after %.2f s, bounces %d caught %d gems %d\n", li, int(g->GetCurrentLevelType()), int(g->gameStage), steps * 0.02, bounces, g->catchedBait, p->catchedGems);
  }
}
