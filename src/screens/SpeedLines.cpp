/*
 * Animates a fixed set of streak images round the edge of the canvas. Build creates them once,
 * transparent, and LateUpdate then does all the work: it eases strength_ up or down with the turbo
 * state and, while that is above zero, derives each streak's place, angle, size and alpha from
 * clock_ and hashes. No streak keeps state of its own between frames.
 */
#include "screens/SpeedLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/GameController.h"
#include "level/SharedNumbers.h"
#include "platform/core/Hash.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

constexpr float PI = 3.14159265358979f;

}  // namespace

SpeedLines* SpeedLines::Build(World& world, SceneObject* canvasRoot) {
  SceneObject* holder = world.CreateObject("Speed Lines", canvasRoot);
  auto* rect = holder->AddComponent<RectTransform>(Vec2(0.0f));
  rect->stretchWidth = rect->stretchHeight = true;
  auto* lines = holder->AddComponent<SpeedLines>();
  for (int i = 0; i < COUNT; ++i) {
    SceneObject* o = world.CreateObject("Speed Line", rect->object());
    o->AddComponent<RectTransform>(Vec2(200.0f, 7.0f));
    auto* image = o->AddComponent<Image>("pill", Color(1.0f, 1.0f, 1.0f, 0.0f));
    // Keeps the streaks from catching presses meant for what lies under them.
    image->raycastTarget = false;
    lines->streaks_[size_t(i)] = image;
  }
  lines->holder_ = holder;
  return lines;
}

void SpeedLines::Awake() {
  // Nothing drawn: the streaks stay unseen, and the frame pass that moves them sleeps.
  if (services().nothingDrawn) PauseFrameCallbacks(true);
}

void SpeedLines::LateUpdate() {
  const GameController* game = GameController::instance;
  const bool on = game && !game->reducedMotion && game->gameStage == GameStage::GAME &&
                  game->turboLevel == FULL_TURBO;
  const float dt = time().deltaTime;
  // A full fade takes 0.25 s: a frame of 0.05 s moves the strength by 0.2. Turbo ending halfway
  // fades out from the value reached.
  strength_ = std::clamp(strength_ + (on ? dt : -dt) / FADE_SECONDS, 0.0f, 1.0f);
  // Reduced motion cuts the streaks off at once, without the fade.
  if (game && game->reducedMotion) strength_ = 0.0f;
  if (strength_ <= 0.0f) {
    for (Image* s : streaks_) s->color.a = 0.0f;
    clock_ = 0.0f;
    return;
  }
  clock_ += dt;
  auto* rect = object()->GetComponent<RectTransform>();
  Canvas* canvas = rect ? rect->canvas() : nullptr;
  const Vec2 half = 0.5f * (canvas ? canvas->size() : Vec2(1080.0f, 1920.0f));
  for (int i = 0; i < COUNT; ++i) {
    // Each streak has its own pace; every round it rushes out along a new direction.
    const float period = 0.26f + 0.14f * Hash::Unit(uint32_t(i), 0u);
    // The whole part counts the rounds and the fraction u is the progress through one. With a
    // period of 0.33 s, an offset of 0.25 and the clock at 0.5 s this gives about 1.77: round 1, u
    // 0.77.
    const float shifted = clock_ / period + Hash::Unit(uint32_t(i), 1u);
    const uint32_t round = uint32_t(std::floor(shifted));
    const float u = shifted - std::floor(shifted);
    // Spread round the screen: streak i keeps to its own slice of the circle.
    const float angle = 2.0f * PI * (float(i) + Hash::Unit(uint32_t(i), round + 7u)) / float(COUNT);
    const Vec2 dir(std::cos(angle), std::sin(angle));
    // Scaled by the half size, this is an ellipse: u = 0 lies at 0.72 of the way out, u = 0.7 at
    // the edge, u = 1 beyond it.
    const float reach = INNER + (OUTER - INNER) * u;
    const Vec2 at = dir * half * reach;
    // Along the line from the middle, as the screen shows it.
    const float heading = std::atan2(dir.y * half.y, dir.x * half.x);
    SceneObject* o = streaks_[size_t(i)]->object();
    o->SetLocalPosition(Vec3(at, 0.0f));
    o->SetLocalRotation(glm::angleAxis(heading, Vec3(0.0f, 0.0f, 1.0f)));
    const float length = 140.0f + 160.0f * u;
    o->GetComponent<RectTransform>()->size = Vec2(length, 6.0f + 3.0f * Hash::Unit(uint32_t(i), round + 3u));
    // The sine is zero at both ends of a round, so the jump back to the inner start is not seen.
    streaks_[size_t(i)]->color.a = MAX_ALPHA * strength_ * std::sin(PI * u);
  }
}
