/*
 * Plays the runner as a person would, by giving out vertical drag pixels frame by frame. Frame
 * waits until the focused gate has been in view for the reaction time, checks whether the present
 * shape fits, and otherwise starts one limited, slightly inaccurate stroke towards the width from
 * AimFor. Later frames pay out that stroke before looking at the gate again.
 */
#include "runners/PlayerModel.h"

#include <algorithm>
#include <cmath>

#include "level/Obstacle.h"
#include "platform/core/SceneObject.h"
#include "runners/AutoPilot.h"
#include "runners/PlayerController.h"

namespace {
// A shape this clear of every cell looks right to the player; closer, it corrects.
constexpr float LOOKS_CLEAR = 0.02f;
// Heights above a wall's foot are told apart this finely (a jump over a trampoline).
constexpr float HEIGHT_STEP = 0.05f;
}  // namespace

PlayerModel::PlayerModel(const PlayerController& player, const GateWatch& watch, const Limits& limits)
    : player_(player), watch_(watch), limits_(limits), random_(limits.seed) {}

// Rails only ever ask for widening. For a wall met in the air, the height is rounded (0.52 becomes
// 0.50) so the width search is repeated only when the gate or the rounded height changes.
float PlayerModel::AimFor(const Gate& gate, float width, float bottom) {
  if (gate.kind == Gate::Kind::RAILS) return std::max(width, gate.bestWidth);
  if (bottom < HEIGHT_STEP) return gate.bestWidth;
  bottom = std::round(bottom / HEIGHT_STEP) * HEIGHT_STEP;
  if (memoGate_ != &gate || memoBottom_ != bottom) {
    memoGate_ = &gate;
    memoBottom_ = bottom;
    // Prefers a width with the usual margin, then one with none, then the gate's own.
    memoWidth_ = AutoPilot::BestWidth(*gate.wall, AutoPilot::Settings{}.margin, bottom)
                     .value_or(AutoPilot::BestWidth(*gate.wall, 0.0f, bottom).value_or(gate.bestWidth));
  }
  return memoWidth_;
}

float PlayerModel::Frame(double now, float frameTime) {
  if (strokeLeft_ != 0.0f) {
    // A stroke under way runs on at its pace.
    float dy = strokeRate_ * frameTime;
    // Ending on the exact remainder brings strokeLeft_ to zero, which is what marks the stroke as
    // over.
    if (std::abs(dy) >= std::abs(strokeLeft_)) dy = strokeLeft_;
    strokeLeft_ -= dy;
    return dy;
  }
  if (now < nextStroke_) return 0.0f;
  size_t focus = watch_.focus();
  if (focus >= watch_.gates().size()) return 0.0f;
  const Gate& gate = watch_.gates()[focus];
  if (now < watch_.ViewTime(focus) + double(limits_.reaction)) return 0.0f;

  const SceneObject* body = player_.object();
  const float width = body->localScale().x;
  const float bottom = std::max(0.0f, body->position().y - gate.position.y);
  if (gate.Fits(width, gate.kind == Gate::Kind::WALL ? LOOKS_CLEAR : 0.05f, bottom)) return 0.0f;

  float aim = AimFor(gate, width, bottom);
  float wanted = AutoPilot::DragFor(width, aim, player_.scalingSpeed);
  float stroke = std::clamp(wanted, -limits_.strokePixels, limits_.strokePixels);
  // Applied after the clamp, so a stroke can exceed strokePixels by the error share.
  stroke *= 1.0f + random_.Range(-limits_.strokeError, limits_.strokeError);
  strokeRate_ = stroke / limits_.strokeTime;
  strokeLeft_ = stroke;
  nextStroke_ = now + double(limits_.strokeTime);
  float dy = strokeRate_ * frameTime;
  if (std::abs(dy) >= std::abs(strokeLeft_)) dy = strokeLeft_;
  strokeLeft_ -= dy;
  return dy;
}
