/*
 * Turns a built level into an ordered list of gates and times one run against it. GatesOf reads
 * walls and rails from the LevelController, and AutoPilot supplies the clearance and best width
 * for walls. GateWatch keeps one Times entry per gate under the same index, and Update fills them
 * in while focus_ moves forward through the list. Gates point at the level's obstacles without
 * owning them, so they must not outlive them.
 */
#include "runners/Gates.h"

#include <algorithm>
#include <cmath>

#include "level/LevelController.h"
#include "level/Obstacle.h"
#include "level/SharedNumbers.h"
#include "platform/render/Camera.h"
#include "platform/core/SceneObject.h"
#include "runners/AutoPilot.h"

namespace {

constexpr float MIN_WIDTH = CHARACTER_MIN_SCALE;
constexpr float MAX_WIDTH = CHARACTER_MAX_SCALE;
constexpr int WIDTH_STEPS = 300;
// A little wider than the gap between the bars rides them for sure.
constexpr float RAILS_FIT = RAIL_GAP + 0.02f;
// A gate further to the side or in height than this is on another stretch of the track.
constexpr float SAME_STRETCH = 3.0f;

float WidthAt(int k) { return MIN_WIDTH + (MAX_WIDTH - MIN_WIDTH) * float(k) / float(WIDTH_STEPS); }


// A vector with no horizontal part falls back to +Z instead of dividing by zero.
Vec3 Flat(Vec3 v) {
  v.y = 0.0f;
  float l = glm::length(v);
  return l > 0.0f ? v / l : Vec3(0, 0, 1);
}

}  // namespace

// Rails ignore bottom. A wall gate must have its wall pointer set, as GatesOf does.
bool Gate::Fits(float width, float margin, float bottom) const {
  if (kind == Kind::RAILS) return width >= RAILS_FIT + margin;
  return AutoPilot::Clearance(*wall, width, bottom) >= margin;
}

// Returns the given width unchanged when no sampled width fits, so the result alone does not prove
// a fit.
float Gate::NearestFit(float width) const {
  if (Fits(width)) return width;
  float best = width, distance = 1e9f;
  for (int k = 0; k <= WIDTH_STEPS; ++k) {
    float w = WidthAt(k);
    // The cheap distance test comes first, and being strict it keeps the narrower of two equally
    // near widths.
    if (std::abs(w - width) < distance && Fits(w)) {
      distance = std::abs(w - width);
      best = w;
    }
  }
  return best;
}

Vec3 Gate::Sight() const {
  return kind == Kind::WALL ? position + Vec3(0.0f, 1.5f, 0.0f) : position;
}

std::vector<Gate> GatesOf(const LevelController& level) {
  std::vector<Gate> gates;
  const std::vector<Vec3>& graph = level.graph;
  for (int k = 0; level.HasBlock(k); ++k) {
    BlockType type = level.GetBlockType(k);
    if (const Obstacle* wall = level.GetObstacle(k)) {
      for (int i = 0; i < level.GetObstaclesCount(k); ++i) {
        SceneObject* o = level.GetObstacleObject(k, i);
        if (!o) continue;
        Gate g;
        g.kind = Gate::Kind::WALL;
        g.block = k;
        g.position = o->position();
        g.forward = Flat(o->forward());
        g.wall = wall;
        // Prefers the pilot's usual margin, then settles for bare contact, then for the neutral
        // width 1.
        g.bestWidth = AutoPilot::BestWidth(*wall, AutoPilot::Settings{}.margin).value_or(
            AutoPilot::BestWidth(*wall, 0.0f).value_or(1.0f));
        gates.push_back(g);
      }
    } else if (Level::IsRails(type) && k > 0 && size_t(k) < graph.size()) {
      // The bars run from the previous block's end point to this one's, hence the need for k > 0.
      // Length is measured horizontally to match the level forward vector that Along projects on.
      Gate g;
      g.kind = Gate::Kind::RAILS;
      g.block = k;
      g.position = graph[size_t(k) - 1];
      Vec3 run = graph[size_t(k)] - graph[size_t(k) - 1];
      g.forward = Flat(run);
      g.length = glm::length(Vec2(run.x, run.z));
      g.bestWidth = AutoPilot::Settings{}.railsWidth;
      gates.push_back(g);
    }
  }
  return gates;
}

// times_ is sized from gates_, not from the moved-from parameter, which relies on gates_ being
// declared first.
GateWatch::GateWatch(std::vector<Gate> gates, float sightDistance, float aspect)
    : gates_(std::move(gates)), times_(gates_.size()), sightDistance_(sightDistance), aspect_(aspect) {}

// A gate seen at 2.0 s behind one cleared at 3.5 s gives 3.5; if either moment has not come, the
// result is NEVER.
double GateWatch::ViewTime(size_t i) const {
  double before = i == 0 ? start_ : times_[i - 1].through;
  return std::max(times_[i].seen, before);
}

void GateWatch::Update(double now, const Vec3& character, const Camera* camera, int turbo) {
  if (start_ == NEVER) start_ = now;
  // The first sighting sticks, and gates already behind the focus are no longer looked for.
  for (size_t i = focus_; i < gates_.size(); ++i) {
    if (times_[i].seen != NEVER || !camera) continue;
    Vec3 v = camera->WorldToViewport(gates_[i].Sight(), aspect_);
    if (v.z > 0.0f && v.z <= sightDistance_ && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f)
      times_[i].seen = now;
  }
  // Only the gate in focus can be reached: the track may pass beside a later one.
  while (focus_ < gates_.size()) {
    const Gate& g = gates_[focus_];
    Times& t = times_[focus_];
    Vec3 offset = character - g.position;
    float along = g.Along(character);
    float side = std::abs(glm::dot(offset, glm::cross(Vec3(0, 1, 0), g.forward)));
    bool near = side < SAME_STRETCH && std::abs(offset.y) < SAME_STRETCH;
    float reach = g.kind == Gate::Kind::WALL ? -WALL_REACH : 0.0f;
    float through = g.kind == Gate::Kind::WALL ? WALL_REACH : g.length + RAILS_THROUGH;
    // A wall counts as reached from 0.6 units before it, rails from their start.
    if (t.reached == NEVER && near && along >= reach) {
      t.reached = now;
      t.turboAtReach = turbo;
    }
    // Rails 10 units long are through beyond 10.5. The loop then tries the next gate at once, so
    // one long step can clear several with the same time.
    if (t.reached != NEVER && near && along > through) {
      t.through = now;
      ++focus_;
      continue;
    }
    break;
  }
}
