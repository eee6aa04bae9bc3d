/*
 * Runs the walls and fades of the level in play. Init comes first: it ends the running fades,
 * clears the old level and computes the graph. VisualizeLevel then builds into levelContainer,
 * where the wall queries read child k as block k. SwapObstacle picks the next wall and records it
 * in nextObstacle and the counters beside it; a passed wall goes through GrowObstacle(k), which
 * starts an echo and then calls SwapObstacle to move on. Echoes and rail parts share the fading_
 * list: BeginFade enters an object, a routine animates it, and EndFade or the next Init hands it
 * to Settle.
 */
#include "level/LevelController.h"

#include <algorithm>

#include "level/GemPattern.h"
#include "level/Obstacle.h"
#include "level/PathGraph.h"
#include "level/SharedNames.h"
#include "platform/core/PoolService.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/services/Easing.h"

// Set by Init, not on construction, so it stays null until a first level is set up.
LevelController* LevelController::instance = nullptr;

namespace {

// The echo draws over the track while it fades.
constexpr int FADING_QUEUE = 3001;
// GrowObstacle eases over the plain elapsed time, which equals the share of the fade done only
// while this is 1.
constexpr float ECHO_SECONDS = 1.0f;
constexpr float RAIL_PART_SECONDS = 2.0f;
// The factor 4 in GrowRailPartCoroutine is the inverse of this value; change the two together.
constexpr float RAIL_PART_POP_SECONDS = 0.25f;

MeshRenderer* RendererOfChild(SceneObject* o, int child) {
  SceneObject* c = o ? o->GetChild(child) : nullptr;
  return c ? c->GetComponent<MeshRenderer>() : nullptr;
}

// Moves a colour towards white while its alpha falls from 1 to 0: at e = 0.5 a red of 0.2 becomes
// 0.6 and alpha is 0.5. The alpha of the starting colour is ignored.
Color Fade(const Color& from, float e) {
  return {from.r + (1.0f - from.r) * e, from.g + (1.0f - from.g) * e, from.b + (1.0f - from.b) * e, 1.0f - e};
}

}  // namespace

LevelController::~LevelController() {
  // Another controller may have taken over the pointer in its own Init, so only the current holder
  // clears it.
  if (instance == this) instance = nullptr;
}

std::vector<Vec3> LevelController::LevelToGraph(const Level& l) { return PathGraph::LevelToGraph(l); }

void LevelController::Init(const Level& l) {
  instance = this;
  // Fades of the old level end now, before their objects go back to the pools for reuse.
  StopAllRoutines();
  for (const Fading& f : fading_) Settle(f);
  fading_.clear();
  if (visualizer) {
    // Needs the old value of level, so it has to run before level is pointed at the new one.
    visualizer->DestroyLevel(level);
  } else {
    visualizer = std::make_unique<LevelVisualizer>(world());
    visualizer->InitDatabase(projectDatabase, levelDatabase);
  }
  // Only the address is kept: the caller's level must outlive its use here, up to and including
  // the DestroyLevel call of the next Init.
  level = &l;
  graph = LevelToGraph(l);
  nextObstacleBlockIndex = -1;
  nextObstacle = nullptr;
  growObstacleCount = 0;
}

void LevelController::VisualizeLevel(const ColorPreset&) {
  // Builds nothing until Init has made the visualizer and set the level, or while no container is
  // wired.
  if (visualizer && level && levelContainer) visualizer->VisualizeLevel(*level, levelContainer, false);
}

int LevelController::GemsInLevel() const {
  if (!level) return 0;
  int n = 0;
  // LevelDatabase::Init resolves gem patterns on blocks of other types too, so the type test
  // decides what counts here.
  for (const Level::Block& b : level->blocks)
    if (b.type == BlockType::STRAIGHT_LINE && b.gemPattern) n += int(b.gemPattern->gems.size());
  return n;
}

const Bait* LevelController::GetBait() const { return level ? level->bait : nullptr; }

BlockType LevelController::GetBlockType(int k) const {
  const Level::Block* b = level ? level->GetLevelBlock(k) : nullptr;
  return b ? b->type : BlockType::STRAIGHT_LINE;
}

bool LevelController::HasBlock(int k) const { return level && k < int(level->blocks.size()); }

bool LevelController::IsOnlyStraitBetween(int k) const {
  // With no wall ahead the index is -1, so the answer is false for every valid k. For k = 3 and a
  // wall in block 6, blocks 3, 4 and 5 are tested; block 6 needs no test because SwapObstacle only
  // picks walls on straight blocks.
  int n = nextObstacleBlockIndex;
  if (n < k) return false;
  if (n == k) return true;
  for (int b = k; b < n; ++b)
    if (GetBlockType(b) != BlockType::STRAIGHT_LINE) return false;
  return true;
}

bool LevelController::HasWalls(int k) const {
  const Level::Block* b = level ? level->GetLevelBlock(k) : nullptr;
  // Goes by the identifier, not by the resolved pointer: an identifier outside the table passes
  // here while GetObstacle still returns null, so callers check that as well.
  return b && b->type == BlockType::STRAIGHT_LINE && b->obstacleID != -1;
}

int LevelController::GetObstaclesCount(int k) const {
  return HasWalls(k) ? level->blocks[size_t(k)].ammountOfObstacles : 0;
}

const Obstacle* LevelController::GetObstacle(int k) const {
  return HasWalls(k) ? level->blocks[size_t(k)].obstacle : nullptr;
}

SceneObject* LevelController::GetObstacleContainer(int k) const {
  if (!HasWalls(k) || !levelContainer) return nullptr;
  SceneObject* block = levelContainer->GetChild(k);
  return block ? block->Find(LevelVisualizer::WALL_HOLDER) : nullptr;
}

SceneObject* LevelController::GetObstacleObject(int k, int i) const {
  SceneObject* holder = GetObstacleContainer(k);
  if (!holder || holder->childCount() == 0) return nullptr;
  return holder->GetChild(i);
}

bool LevelController::IsObstacleLastInBlock(int k) const {
  const Level::Block* b = level ? level->GetLevelBlock(k) : nullptr;
  // currentObstacleCount belongs to the block of the next wall, so the answer means something only
  // for that block. With three walls it turns true once the third has been made detailed.
  return b && b->ammountOfObstacles == currentObstacleCount;
}

// ---- the next wall -------------------------------------------------------------------------------

void LevelController::SwapObstacle(int k) {
  const Level::Block* b = level ? level->GetLevelBlock(k) : nullptr;
  // The next wall is in the same block while some of its plain walls are still to come.
  if (b && b->type == BlockType::STRAIGHT_LINE && b->obstacle && currentObstacleCount >= 0 &&
      currentObstacleCount < b->ammountOfObstacles) {
    if (SceneObject* wall = GetObstacleObject(k, currentObstacleCount)) {
      // Takes the index before the increment, so it names the wall now ahead while
      // currentObstacleCount is one more. In a block of three walls the pairs run 0/1, 1/2, 2/3,
      // and at 3 the search moves on to later blocks.
      growObstacleCount = currentObstacleCount;
      ++currentObstacleCount;
      MakeDetailed(wall, *b->obstacle);
      nextObstacleBlockIndex = k;
      return;
    }
  }
  // Blocks without a resolved wall or a built wall object are skipped, so the next wall can lie
  // several blocks on.
  for (int next = k + 1; level && next < int(level->blocks.size()); ++next) {
    SceneObject* wall = GetObstacleObject(next, 0);
    const Obstacle* o = GetObstacle(next);
    if (!wall || !o) continue;
    MakeDetailed(wall, *o);
    nextObstacleBlockIndex = next;
    currentObstacleCount = 1;
    growObstacleCount = 0;
    return;
  }
  // With nextObstacle null, IsNextObstacle is false for every wall. nextObstaclePosition keeps its
  // last value, so check the index before using it.
  nextObstacleBlockIndex = -1;
  nextObstacle = nullptr;
}

const std::string& LevelController::WallPool(const Obstacle& o, bool detailed) {
  if (visualizer) return visualizer->WallPool(o, detailed);
  // The returned reference is to scratchPool_, which the next call without a visualizer
  // overwrites; use the name before asking for another.
  return scratchPool_ = detailed ? LevelVisualizer::DetailedWallPoolName(o) : LevelVisualizer::PlainWallPoolName(o);
}

void LevelController::MakeDetailed(SceneObject* wall, const Obstacle& o) {
  Vec3 at = wall->localPosition();
  SceneObject* holder = wall->parent();
  // The plain wall is hidden but stays a child of the holder, so it keeps its index and its local
  // position. GrowObstacle later reads both to place the echo.
  wall->SetActive(false);
  const std::string& pool = WallPool(o, true);
  PoolService* pools = services().pools.get();
  SceneObject* detailed = pools ? pools->Take(pool) : nullptr;
  // A missing pool goes straight to the fallback below; only an existing one that gave nothing is
  // refilled and asked again.
  if (!detailed && pools && pools->Find(pool)) {
    // Every wall of this kind comes back, the passed ones behind the player included.
    pools->ReturnAll(pool);
    detailed = pools->Take(pool);
  }
  if (!detailed) {
    // Without a wall of cubes the plain wall stays, so the track still shows a wall.
    log().Error("LevelController: no wall of cubes for \"" + o.name + "\"; the plain wall stays");
    wall->SetActive(true);
    // Recording the plain wall keeps IsNextObstacle and the position fields working without cubes.
    nextObstacle = wall;
    nextObstaclePosition = wall->position();
    return;
  }
  // A reused wall may still have its cubes scattered by a smash, so they are put back before it is
  // shown in the track.
  RestoreObstacle(detailed, o);
  detailed->SetParent(holder, false);
  detailed->SetLocalPosition(at);
  detailed->SetLocalRotation(QuatIdentity());
  nextObstacle = detailed;
  // Read after parenting and placing, since the world position depends on both.
  nextObstaclePosition = detailed->position();
}

void LevelController::RestoreObstacle(SceneObject* obstacleObject, const Obstacle& obstacle) {
  if (!obstacleObject) return;
  int child = 0;
  for (int i = 0; i < Obstacle::SIZE; ++i)
    for (int j = 0; j < Obstacle::SIZE; ++j) {
      // The child index advances on solid cells only, so the cubes must be stored in this same
      // order, i outside and j inside.
      if (!obstacle.IsSolid(i, j)) continue;
      SceneObject* cube = obstacleObject->GetChild(child++);
      if (!cube) return;  // a wall with fewer cubes than cells: the cubes it has are restored
      cube->SetLocalRotation(QuatIdentity());
      // Cells are 0.2 apart, with j counting downwards: cell (3, 5) lands at x = -0.8, y = 1.9.
      cube->SetLocalPosition({0.2f * float(i) - 1.4f, 2.9f - 0.2f * float(j), 0.0f});
      if (BoxCollider* c = cube->GetComponent<BoxCollider>()) c->SetTrigger(true);
      if (Rigidbody* rb = cube->GetComponent<Rigidbody>()) {
        rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
        rb->SetUseGravity(false);
      }
      cube->SetLayer(0);
    }
}

// ---- echoes --------------------------------------------------------------------------------------

void LevelController::GrowObstacle(int k) {
  const Obstacle* o = GetObstacle(k);
  SceneObject* holder = GetObstacleContainer(k);
  int n = GetObstaclesCount(k);
  if (o && holder && n > 0) {
    // The wall being passed; a count out of step (a smash, a fall, a new level) falls back to the
    // block's first wall rather than to a child that is not there.
    int passed = n == 1 ? 0 : growObstacleCount;
    // For three walls the count runs 0, 1, 2 and wraps to 0 after the last. Any value outside the
    // block's walls or the holder's children becomes 0.
    if (passed < 0 || passed >= n || passed >= holder->childCount()) passed = 0;
    SceneObject* wall = GetObstacleObject(k, passed);
    PoolService* pools = services().pools.get();
    SceneObject* echo = wall && pools ? pools->Take(WallPool(*o, false)) : nullptr;
    if (echo) {
      echo->SetParent(holder, true);
      echo->SetLocalPosition(wall->localPosition());
      echo->SetLocalRotation(QuatIdentity());
      if (MeshRenderer* surface = RendererOfChild(echo, 0)) surface->castShadows = false;
      StartRoutine(GrowObstacle(echo));
    }
    if (n != 1) {
      growObstacleCount = passed + 1;
      if (growObstacleCount >= n) growObstacleCount = 0;
    }
  }
  // Runs even when no echo could be made, as the next wall must be readied either way. It comes
  // after the echo because it may overwrite growObstacleCount.
  SwapObstacle(k);
}

Routine LevelController::GrowObstacle(SceneObject* obstacle) {
  MeshRenderer* surface = RendererOfChild(obstacle, 0);
  MeshRenderer* body = RendererOfChild(obstacle, 1);
  if (!surface || !body) co_return;
  // Must come before the material() calls below: BeginFade notes a shared material only while the
  // renderer has no copy of its own, and Settle needs it to undo the fade.
  BeginFade(obstacle, true);
  // Own copies, so the fade touches this wall alone.
  Material* s = surface->material().get();
  Material* bd = body->material().get();
  Color c = skinColor();
  if (s) s->SetRenderQueue(FADING_QUEUE);
  if (bd) bd->SetRenderQueue(FADING_QUEUE);
  const Vec3 base(1.0f, 1.0f, 1.1f);
  float t = 0.0f;
  while (t < ECHO_SECONDS) {
    t += time().fixedDeltaTime;
    float e = Easing::Evaluate(Ease::QUAD_OUT, t);
    Color color = Fade(c, e);
    if (s) s->SetColor(Names::MAIN_COLOR, color);
    if (bd) bd->SetColor(Names::MAIN_COLOR, color);
    // Grows to 1.5 times the base, which is (1.5, 1.5, 1.65) at e = 1.
    obstacle->SetLocalScale(base + base * e * 0.5f);
    co_await NextPhysicsStep{};
  }
  EndFade(obstacle);
}

// ---- rail parts ----------------------------------------------------------------------------------

Routine LevelController::GrowRailPartCoroutine(SceneObject* railPart) {
  if (!railPart) co_return;
  // A second entry for the same part would start a competing fade and note no shared material,
  // since the part already has its own copy.
  for (const Fading& f : fading_)
    if (f.object == railPart) co_return;
  BeginFade(railPart, false);
  MeshRenderer* r = railPart->GetComponent<MeshRenderer>();
  Material* m = r ? r->material().get() : nullptr;
  Color c = skinColor();
  float t = 0.0f;
  while (t < RAIL_PART_SECONDS) {
    t += time().fixedDeltaTime;
    // The pop uses only the first 0.25 s: at t = 0.125 the ease gets 0.5, gives 0.75, and the
    // scale is 1.375. Afterwards the part keeps its last size until Settle resets it.
    if (t < RAIL_PART_POP_SECONDS)
      railPart->SetLocalScale(Vec3(1.0f) + Vec3(1.0f) * Easing::Evaluate(Ease::QUAD_OUT, 4.0f * t) * 0.5f);
    if (m) m->SetColor(Names::MAIN_COLOR, Fade(c, Easing::Evaluate(Ease::QUAD_OUT, t / RAIL_PART_SECONDS)));
    co_await NextPhysicsStep{};
  }
  EndFade(railPart);
}

void LevelController::GrowRailPart(SceneObject* part) { StartRoutine(GrowRailPartCoroutine(part)); }

// ---- fades ---------------------------------------------------------------------------------------

void LevelController::BeginFade(SceneObject* object, bool echo) {
  Fading f;
  f.object = object;
  f.echo = echo;
  MeshRenderer* renderers[2] = {echo ? RendererOfChild(object, 0) : object->GetComponent<MeshRenderer>(),
                                echo ? RendererOfChild(object, 1) : nullptr};
  // A slot stays empty for a missing renderer or one that already has its own material; Settle
  // then leaves that renderer's material alone.
  for (int i = 0; i < 2; ++i)
    if (renderers[i] && !renderers[i]->hasOwnMaterial()) f.shared[i] = renderers[i]->sharedMaterial();
  fading_.push_back(std::move(f));
}

void LevelController::EndFade(SceneObject* object) {
  auto it = std::find_if(fading_.begin(), fading_.end(), [object](const Fading& f) { return f.object == object; });
  // No entry means the fade has been settled already, so there is nothing left to undo.
  if (it == fading_.end()) return;
  Fading f = std::move(*it);
  fading_.erase(it);
  Settle(f);
}

// Ends a fade: the object at scale 1, hidden, and drawing with the shared materials again, so that
// when its block or pool gives it out again it follows the colour theme like every other wall.
void LevelController::Settle(const Fading& f) {
  SceneObject* o = f.object;
  if (!o || o->destroyed()) return;
  o->SetLocalScale(Vec3(1.0f));
  o->SetActive(false);
  MeshRenderer* renderers[2] = {f.echo ? RendererOfChild(o, 0) : o->GetComponent<MeshRenderer>(),
                                f.echo ? RendererOfChild(o, 1) : nullptr};
  for (int i = 0; i < 2; ++i)
    if (renderers[i] && f.shared[i]) renderers[i]->SetSharedMaterial(f.shared[i]);
  // GrowObstacle turned this off for the echo; the pooled wall must cast shadows again at its next
  // use.
  if (f.echo && renderers[0]) renderers[0]->castShadows = true;
}

void LevelController::DrawBlocksNear(int block) {
  if (!levelContainer) return;
  const int n = levelContainer->childCount();
  const int points = int(graph.size());
  // An empty container gives block 0, and none of the loops below then runs.
  block = std::clamp(block, 0, std::max(n - 1, 0));
  // Block k runs from end point k - 1 to end point k.
  auto length = [&](int k) { return k > 0 && k < points ? glm::length(graph[size_t(k)] - graph[size_t(k - 1)]) : 0.0f; };
  int last = block;
  // Distance counts from the end of the current block, and the block that crosses the limit is
  // still drawn: with lengths of 60 the sums are 60, 120, 180, so three blocks ahead are included.
  for (float ahead = 0.0f; last + 1 < n && ahead <= DRAWN_AHEAD;) ahead += length(++last);
  int first = block;
  // The current block's own length counts first. With lengths of 8 the sums are 8, 16, 24, so
  // three blocks behind are drawn.
  for (float behind = 0.0f; first > 0 && behind <= DRAWN_BEHIND;) behind += length(first--);
  for (int k = 0; k < n; ++k) levelContainer->GetChild(k)->SetDrawn(k >= first && k <= last);
}
