/*
 * Runs the flight of caught gems from the world to the counter icon with a fixed set of reused
 * picture objects. Build creates them switched off, Pop turns a world point into a canvas point
 * and arms one slot of flights_, and LateUpdate ages and places the active slots until their share
 * of FLIGHT_SECONDS reaches 1. Landings start a bump of the icon, whose resting scale and
 * remaining time are shared by the whole pool.
 */
#include "screens/GemPop.h"

#include <algorithm>
#include <cmath>

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

const Color GEM_WHITE(1.0f, 1.0f, 1.0f, 1.0f);

float EaseInOut(float u) { return u * u * (3.0f - 2.0f * u); }

}  // namespace

GemPop* GemPop::Build(World& world, SceneObject* canvasRoot, RectTransform* counterIcon) {
  SceneObject* holder = world.CreateObject("Gem Pops", canvasRoot);
  // The holder stretches with its parent both ways, so the pictures' local positions can be
  // written directly in canvas units.
  holder->AddComponent<RectTransform>(Vec2(0.0f))->stretchWidth = true;
  holder->GetComponent<RectTransform>()->stretchHeight = true;
  auto* pop = holder->AddComponent<GemPop>();
  pop->counterIcon = counterIcon;
  for (int i = 0; i < POOL; ++i) {
    SceneObject* o = world.CreateObject("Gem Pop", holder);
    o->AddComponent<RectTransform>(Vec2(SIZE));
    auto* image = o->AddComponent<Image>("gem", GEM_WHITE);
    image->raycastTarget = false;
    o->SetActive(false);
    pop->flights_[size_t(i)].image = image;
  }
  return pop;
}

int GemPop::flying() const {
  int n = 0;
  for (const Flight& f : flights_) n += f.active ? 1 : 0;
  return n;
}

// Without an icon the target is (0, 0), the middle of the canvas, since Pop measures positions
// from there too.
Vec2 GemPop::CounterPoint() const {
  if (!counterIcon) return Vec2(0.0f);
  return Vec2(counterIcon->LocalToCanvas() * Vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

Vec2 GemPop::FlightPoint(const Vec2& from, const Vec2& to, float u) {
  u = std::clamp(u, 0.0f, 1.0f);
  // A quadratic curve through a point beside the middle of the line, on its right: it swings out
  // towards the screen's edge and in to the counter, clear of the bars in the middle.
  const Vec2 line = to - from;
  // A quarter of the line's length, turned by 90 degrees and flipped below when it does not point
  // right. From (0, 0) to (200, 400) it is (-100, 50), used as (100, -50), so the bend is (200,
  // 150) and the point at u = 0.5 is (150, 175).
  const Vec2 side = Vec2(-line.y, line.x) * 0.25f;
  const Vec2 bend = 0.5f * (from + to) + (side.x > 0.0f ? side : -side);
  const float e = EaseInOut(u);
  const float a = 1.0f - e;
  return a * a * from + 2.0f * a * e * bend + e * e * to;
}

void GemPop::Awake() {
  // Nothing drawn: no picture ever flies, so the frame pass has nothing to move.
  if (services().nothingDrawn) PauseFrameCallbacks(true);
}

void GemPop::Pop(const Vec3& worldPoint) {
  if (services().nothingDrawn) return;
  Canvas* canvas = object()->GetComponent<RectTransform>() ? object()->GetComponent<RectTransform>()->canvas() : nullptr;
  if (!camera) camera = Camera::FindMain(world());  // looked up once: the main camera stays
  Camera* view = camera;
  if (!canvas || !view) return;
  const Vec2 screen = canvas->screenSize();
  if (!(screen.x > 0.0f && screen.y > 0.0f)) return;
  const Vec3 at = view->WorldToViewport(worldPoint, screen.x / screen.y);
  if (at.z <= 0.0f) return;  // behind the camera: nothing to fly from
  Flight* slot = nullptr;
  for (Flight& f : flights_)
    if (!f.active) {
      slot = &f;
      break;
    }
  // With the pool full, the largest t marks the flight closest to done; restarting it means its
  // own landing never bumps the icon.
  if (!slot)
    for (Flight& f : flights_)
      if (!slot || f.t > slot->t) slot = &f;
  if (!slot || !slot->image) return;
  const GameController* game = GameController::instance;
  slot->active = true;
  slot->still = game && game->reducedMotion;
  slot->t = 0.0f;
  // Viewport coordinates have 0.5 in the middle, canvas ones 0: x = 0.75 on a canvas 1000 wide
  // gives 250.
  slot->from = (Vec2(at) - Vec2(0.5f)) * canvas->size();
  slot->image->object()->SetActive(true);
}

void GemPop::LateUpdate() {
  // Unscaled time keeps flights and bump running while game time is slowed or stopped.
  const float dt = time().unscaledDeltaTime;
  const Vec2 to = CounterPoint();
  bool landed = false;
  for (Flight& f : flights_) {
    if (!f.active) continue;
    f.t += dt;
    SceneObject* o = f.image->object();
    const float u = std::min(f.t / FLIGHT_SECONDS, 1.0f);
    if (f.still) {
      o->SetLocalPosition(Vec3(f.from, 0.0f));
      o->SetLocalScale(Vec3(1.0f));
      f.image->color = GEM_WHITE.WithAlpha(1.0f - u);
    } else {
      o->SetLocalPosition(Vec3(FlightPoint(f.from, to, u), 0.0f));
      // A quick swell as it leaves, then smaller as it nears the icon.
      const float swell = u < 0.2f ? 1.0f + 0.4f * (u / 0.2f) : 1.4f - 0.8f * ((u - 0.2f) / 0.8f);
      // The scale is 1 at the start, 1.4 at u = 0.2, 1.0 at 0.6 and 0.6 on landing; both halves
      // give 1.4 where they meet, so it does not jump.
      o->SetLocalScale(Vec3(swell, swell, 1.0f));
      f.image->color = GEM_WHITE;
    }
    if (u >= 1.0f) {
      f.active = false;
      o->SetActive(false);
      landed |= !f.still;
    }
  }
  if (!counterIcon) return;
  SceneObject* icon = counterIcon->object();
  if (landed) {
    // The resting scale is read only when no bump is running. Read during one, it would take the
    // enlarged icon as normal and the icon would grow with each landing.
    if (bumpLeft_ <= 0.0f) counterRest_ = icon->localScale();
    bumpLeft_ = BUMP_SECONDS;
  }
  if (bumpLeft_ > 0.0f) {
    bumpLeft_ = std::max(bumpLeft_ - dt, 0.0f);
    // With 0.1 s left k is 1.175; at 0 it is exactly 1, so the last pass restores the resting
    // scale.
    const float k = 1.0f + 0.35f * (bumpLeft_ / BUMP_SECONDS);
    icon->SetLocalScale(counterRest_ * Vec3(k, k, 1.0f));
  }
}
