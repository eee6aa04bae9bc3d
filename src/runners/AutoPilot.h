#pragma once
// A pilot for the player's squeeze: it looks at the track ahead of the runner and says how far to
// drag this step. Rails need a character wider than the gap between them; the next wall needs the
// shape that clears its opening by the widest margin. It keeps the shape of a wall until the
// character is clear of it, then turns to the next one. Bots, demos and tests drive the game with
// it through MouseDragHandler::Drag, as a finger would.
#include <optional>

#include "platform/core/Math.h"

struct Obstacle;
class LevelController;
class PlayerController;

class AutoPilot {
 public:
  struct Settings {
    float margin = 0.03f;           // clearance wanted from every solid cell, units
    float maxDragPerStep = 80.0f;   // pixels per call, a quick finger
    float railsWidth = 1.6f;        // width scale that rides the rails safely, well over RAIL_GAP
    float railsLookAhead = 4.0f;    // widen this far before a rails block begins
    float clearDistance = 1.2f;     // keep a wall's shape until this far past it
  };

  // Both must outlive the pilot.
  AutoPilot(const PlayerController& player, const LevelController& level);
  AutoPilot(const PlayerController& player, const LevelController& level, const Settings& settings);

  // The vertical drag in screen pixels (up makes the character taller and narrower) to send now;
  // 0 when the shape is right or nothing ahead asks for one. Call it once per physics step.
  float Step();
  // The width scale wanted now, if any, as of the last Step.
  std::optional<float> target() const { return target_; }

  // The collider of a character of width scale w is w wide and 2 - w high (its squeeze keeps the
  // sum at 2) and stands on the centre line with its bottom `bottom` units above the wall's foot.
  // Its clearance is the smallest gap to a solid cell, negative when they overlap.
  static float Clearance(const Obstacle& wall, float widthScale, float bottom = 0.0f);
  // The width scale in [0.25, 1.75] with the widest clearance, if it is at least margin.
  static std::optional<float> BestWidth(const Obstacle& wall, float margin, float bottom = 0.0f);
  // The drag in pixels that takes the width from `from` to `to` at the given scaling speed.
  static float DragFor(float from, float to, float scalingSpeed);

 private:
  std::optional<float> WantedWidth();
  bool NearRails() const;

  const PlayerController& player_;
  const LevelController& level_;
  Settings settings_;
  std::optional<float> target_;
  // The last answers of BestWidth: the same wall seen from the same height gives the same width,
  // frame after frame.
  struct WidthMemo {
    const Obstacle* wall = nullptr;
    float margin = 0.0f, bottom = 0.0f;
    std::optional<float> best;
  };
  WidthMemo memo_[2];
  std::optional<float> CachedBestWidth(const Obstacle& wall, float margin, float bottom);
  // The wall last shaped for, held until the character is past it.
  bool holding_ = false;
  Vec3 heldWall_{0.0f};
  float heldWidth_ = 1.0f;
  int heldBlock_ = -1;
};
