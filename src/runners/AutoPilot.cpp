#include "runners/AutoPilot.h"

#include <algorithm>
#include <cmath>

#include "level/LevelController.h"
#include "level/Obstacle.h"
#include "platform/core/SceneObject.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"

namespace {

constexpr float MIN_WIDTH = 0.25f;
constexpr float MAX_WIDTH = 1.75f;
constexpr float WIDTH_SUM = 2.0f;  // width scale + height scale
constexpr float CELL = 0.2f;
constexpr float WALL_LEFT = -1.5f;
constexpr float WALL_TOP = 3.0f;

// A solid cell of a wall as a box in the character's width and height space.
struct CellBox {
  float x0, x1, y0, y1;
};

// The solid cells of a wall, worked out once for every width tried against it.
struct CellBoxes {
  CellBox box[Obstacle::SIZE * Obstacle::SIZE];
  int count = 0;
  explicit CellBoxes(const Obstacle& wall) {
    for (int i = 0; i < Obstacle::SIZE; ++i)
      for (int j = 0; j < Obstacle::SIZE; ++j) {
        if (!wall.IsSolid(i, j)) continue;
        CellBox& b = box[count++];
        b.x0 = WALL_LEFT + CELL * float(i);
        b.x1 = b.x0 + CELL;
        b.y1 = WALL_TOP - CELL * float(j);
        b.y0 = b.y1 - CELL;
      }
  }
};

// The clearance of a character of this width past the cells; once it is below `enough` the rest
// is not looked at, as a smaller answer is as good as no answer to the caller.
float ClearanceOf(const CellBoxes& cells, float widthScale, float bottom, float enough) {
  const float halfWidth = widthScale * 0.5f;
  const float top = bottom + (WIDTH_SUM - widthScale);
  float clearance = 1e9f;
  for (int c = 0; c < cells.count; ++c) {
    const CellBox& b = cells.box[c];
    // The gap between two boxes is the larger of their gaps along each axis.
    const float gapX = std::max(b.x0 - halfWidth, -halfWidth - b.x1);
    const float gapY = std::max(b.y0 - top, bottom - b.y1);
    clearance = std::min(clearance, std::max(gapX, gapY));
    if (clearance < enough) break;
  }
  return clearance;
}

}  // namespace

AutoPilot::AutoPilot(const PlayerController& player, const LevelController& level)
    : AutoPilot(player, level, Settings{}) {}

AutoPilot::AutoPilot(const PlayerController& player, const LevelController& level, const Settings& settings)
    : player_(player), level_(level), settings_(settings) {}

float AutoPilot::Clearance(const Obstacle& wall, float widthScale, float bottom) {
  return ClearanceOf(CellBoxes(wall), widthScale, bottom, -1e30f);
}

std::optional<float> AutoPilot::BestWidth(const Obstacle& wall, float margin, float bottom) {
  const CellBoxes cells(wall);
  std::optional<float> best;
  float bestClearance = margin;
  for (int k = 0; k <= 300; ++k) {
    const float w = MIN_WIDTH + (MAX_WIDTH - MIN_WIDTH) * float(k) / 300.0f;
    const float c = ClearanceOf(cells, w, bottom, bestClearance);
    if (c >= bestClearance) {
      bestClearance = c;
      best = w;
    }
  }
  return best;
}

std::optional<float> AutoPilot::CachedBestWidth(const Obstacle& wall, float margin, float bottom) {
  WidthMemo& m = memo_[margin > 0.0f ? 0 : 1];
  if (m.wall != &wall || m.margin != margin || m.bottom != bottom) {
    m.wall = &wall;
    m.margin = margin;
    m.bottom = bottom;
    m.best = BestWidth(wall, margin, bottom);
  }
  return m.best;
}

float AutoPilot::DragFor(float from, float to, float scalingSpeed) {
  // The runner narrows by drag * factor / scalingSpeed.
  return (from - to) * scalingSpeed / MouseDragHandler::DRAG_FACTOR;
}

bool AutoPilot::NearRails() const {
  const int k = player_.currentBlock;
  if (!level_.HasBlock(k) || k < 0) return false;
  if (Level::IsRails(level_.GetBlockType(k))) return true;
  if (!level_.HasBlock(k + 1) || !Level::IsRails(level_.GetBlockType(k + 1))) return false;
  const Vec3 p = player_.object()->position();
  const Vec3 e = player_.currentBlockEndPoint;
  return glm::length(Vec2(p.x - e.x, p.z - e.z)) < settings_.railsLookAhead;
}

std::optional<float> AutoPilot::WantedWidth() {
  const float width = player_.object()->localScale().x;
  if (NearRails()) return std::max(width, settings_.railsWidth);

  const Vec3 p = player_.object()->position();
  const Vec3 forward = player_.object()->forward();
  if (holding_) {
    // Still inside or just in front of the wall last shaped for.
    if (glm::dot(p - heldWall_, forward) < settings_.clearDistance && player_.currentBlock <= heldBlock_) return heldWidth_;
    holding_ = false;
  }
  const int wallBlock = level_.nextObstacleBlockIndex;
  if (wallBlock < 0) return std::nullopt;
  const Obstacle* wall = level_.GetObstacle(wallBlock);
  if (!wall) return std::nullopt;
  const Vec3 wallPosition = level_.nextObstaclePosition;
  std::optional<float> best = CachedBestWidth(*wall, settings_.margin, std::max(0.0f, p.y - wallPosition.y));
  if (!best) best = CachedBestWidth(*wall, 0.0f, std::max(0.0f, p.y - wallPosition.y));
  if (!best) return std::nullopt;
  heldWall_ = wallPosition;
  heldWidth_ = *best;
  heldBlock_ = wallBlock;
  holding_ = true;
  return best;
}

float AutoPilot::Step() {
  target_ = WantedWidth();
  if (!target_) return 0.0f;
  const float width = player_.object()->localScale().x;
  if (std::abs(width - *target_) < 1e-3f) return 0.0f;
  const float drag = DragFor(width, *target_, player_.scalingSpeed);
  return std::clamp(drag, -settings_.maxDragPerStep, settings_.maxDragPerStep);
}
