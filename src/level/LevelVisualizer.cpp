/*
 * Turns a level's block list into scene objects. VisualizeLevel takes one object per block, lets
 * Placer work out where it goes from the blocks before it, and hangs gems and walls below it. In
 * play the objects come from pools and go back through DestroyLevel, while editor mode
 * instantiates templates below one container and destroys them afterwards. InitDatabase has to run
 * before either, as it fills the template table and the kept pool names. An observer on the world
 * clears destroyed objects from the editor list and the container cache.
 */
#include "level/LevelVisualizer.h"

#include <algorithm>

#include "level/GemPattern.h"
#include "level/LevelDatabase.h"
#include "level/Obstacle.h"
#include "level/PathGraph.h"
#include "level/ProjectDatabase.h"
#include "platform/core/PoolService.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/MeshRenderer.h"

namespace {

constexpr BlockType ALL_BLOCK_TYPES[Level::BLOCK_TYPE_COUNT] = {
    BlockType::START,     BlockType::FINISH,  BlockType::STRAIGHT_LINE,    BlockType::TURN_LEFT,      BlockType::TURN_RIGHT,
    BlockType::RAILS,     BlockType::TRAMPLIN, BlockType::DESCENDING_RAILS, BlockType::ASCENDING_RAILS,
};

bool IsRailKind(BlockType t) {
  return t == BlockType::RAILS || t == BlockType::TRAMPLIN || t == BlockType::DESCENDING_RAILS ||
         t == BlockType::ASCENDING_RAILS;
}

// The placement state of one build: position, offset to the next block, heading, previous type.
struct Placer {
  Vec3 position{0.0f};
  Vec3 offset{0.0f};
  int heading = 0;
  BlockType previous = BlockType::START;

  // Stretches the offset along the current heading.
  void Stretch(float factor) {
    // Turned back to heading 0, forward is z, so the side step of a turn and the height step of a
    // slope stay as they are. A left turn at heading 0 leaves offset (-10, 0, 5) and heading -90;
    // a straight after it stretches 10 to 15, giving (-15, 0, 5).
    Vec3 local = PathGraph::Rotate(-heading, offset);
    local.z *= factor;
    offset = PathGraph::Rotate(heading, local);
  }

  // Positions follow from the offset left by the previous block, adjusted for the new type. START
  // stands at 0 and leaves 15; a straight doubles that to stand at z = 30 and leaves 10; RAILS
  // then stand at 40 and leave 10; a second straight takes 15 to stand at 55, and FINISH takes 25
  // to stand at 80. Call it once per block in level order, since each call changes the state.
  LevelVisualizer::Placement Next(BlockType t) {
    switch (t) {
      case BlockType::DESCENDING_RAILS:
      case BlockType::ASCENDING_RAILS: Stretch(1.5f); break;
      case BlockType::FINISH: Stretch(2.5f); break;
      case BlockType::STRAIGHT_LINE:
        switch (previous) {
          case BlockType::START:
          case BlockType::FINISH:
          // These offsets point straight ahead, so scaling the whole vector equals a stretch.
          case BlockType::STRAIGHT_LINE: offset *= 2.0f; break;
          case BlockType::RAILS:
          case BlockType::TRAMPLIN: offset *= 1.5f; break;
          case BlockType::TURN_LEFT:
          case BlockType::TURN_RIGHT:
          case BlockType::DESCENDING_RAILS:
          case BlockType::ASCENDING_RAILS: Stretch(1.5f); break;
        }
        break;
      default: break;
    }
    position += offset;
    LevelVisualizer::Placement placed{position, heading};
    // The offset to the next block uses the heading before a turn changes it.
    switch (t) {
      case BlockType::START: offset = PathGraph::Rotate(heading, {0, 0, 15}); break;
      case BlockType::TURN_LEFT:
        offset = PathGraph::Rotate(heading, {-10, 0, 5});
        heading -= 90;
        break;
      case BlockType::TURN_RIGHT:
        offset = PathGraph::Rotate(heading, {10, 0, 5});
        heading += 90;
        break;
      case BlockType::DESCENDING_RAILS: offset = PathGraph::Rotate(heading, {0, -1, 10}); break;
      case BlockType::ASCENDING_RAILS: offset = PathGraph::Rotate(heading, {0, 1, 10}); break;
      default: offset = PathGraph::Rotate(heading, {0, 0, 10}); break;
    }
    previous = t;
    return placed;
  }
};

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string LevelVisualizer::BlockPoolName(BlockType type) { return std::string(Level::BlockTypeName(type)) + "_BLOCK"; }
// Names are the pool keys, so two obstacles with the same name would share their pools.
std::string LevelVisualizer::PlainWallPoolName(const Obstacle& o) { return o.name + "_OBSTACLE"; }
std::string LevelVisualizer::DetailedWallPoolName(const Obstacle& o) { return o.name + "_OBSTACLE_DETAILED"; }

const std::string& LevelVisualizer::WallPool(const Obstacle& o, bool detailed) {
  const std::vector<std::string>& kept = detailed ? detailedPools_ : plainPools_;
  if (levelDatabase && !levelDatabase->obstacles.empty() && &o >= levelDatabase->obstacles.data()) {
    // The obstacle's index is its distance from the start of the table, which finds the name kept
    // by InitDatabase without building a string. A table that has since changed needs InitDatabase
    // again.
    size_t i = size_t(&o - levelDatabase->obstacles.data());
    if (i < kept.size()) return kept[i];
  }
  return scratchPool_ = detailed ? DetailedWallPoolName(o) : PlainWallPoolName(o);
}

// Uses the same Placer as VisualizeLevel, so the placements agree with the built level without any
// object being made.
std::vector<LevelVisualizer::Placement> LevelVisualizer::PlaceBlocks(const Level& level) {
  std::vector<Placement> out;
  out.reserve(level.blocks.size());
  Placer placer;
  for (const Level::Block& b : level.blocks) out.push_back(placer.Next(b.type));
  return out;
}

LevelVisualizer::LevelVisualizer(World& world) : world_(world), self_(std::make_shared<LevelVisualizer*>(this)) {
  for (BlockType t : ALL_BLOCK_TYPES) blockPools_[size_t(t)] = BlockPoolName(t);
  // The observer can outlive this object, so it holds a weak link and checks it before each call.
  std::weak_ptr<LevelVisualizer*> weak = self_;
  world_.AddDestroyObserver([weak](SceneObject* o) {
    if (auto p = weak.lock())
      if (*p) (*p)->OnDestroyed(o);
  });
}

// The observer stays with the world, which may be going already; it falls silent instead.
LevelVisualizer::~LevelVisualizer() { *self_ = nullptr; }

void LevelVisualizer::OnDestroyed(SceneObject* o) {
  if (o == container_) container_ = nullptr;
  if (editorList_) std::erase(visualizeLevel, o);
}

void LevelVisualizer::InitDatabase(const ProjectDatabase* db, const LevelDatabase* levels) {
  database = db;
  levelDatabase = levels;
  blockPrefabs.clear();
  if (db)
    for (BlockType t : ALL_BLOCK_TYPES) blockPrefabs[t] = db->BlockTemplate(t);
  plainPools_.clear();
  detailedPools_.clear();
  if (levels)
    for (const Obstacle& o : levels->obstacles) {
      // Kept in table order, so obstacleID serves as the index.
      plainPools_.push_back(PlainWallPoolName(o));
      detailedPools_.push_back(DetailedWallPoolName(o));
    }
}

const Obstacle* LevelVisualizer::WallOf(const Level::Block& b) const {
  // The identifier is the fallback for a level whose references LevelDatabase::Init has not
  // resolved, as when the bait table is empty.
  if (b.obstacle) return b.obstacle;
  if (levelDatabase && b.obstacleID >= 0 && b.obstacleID < int(levelDatabase->obstacles.size()))
    return &levelDatabase->obstacles[size_t(b.obstacleID)];
  return nullptr;
}

SceneObject* LevelVisualizer::TakeBlock(BlockType type, bool editor) {
  SceneObject* block = nullptr;
  if (editor) {
    auto it = blockPrefabs.find(type);
    if (it != blockPrefabs.end()) block = world_.Instantiate(it->second);
  } else if (PoolService* pools = world_.services().pools.get()) {
    size_t t = size_t(type);
    block = t < blockPools_.size() ? pools->Take(blockPools_[t]) : nullptr;
  }
  if (block) return block;
  // Keeps child k as block k for the queries of the level controller.
  world_.log().Error(std::string("LevelVisualizer: no object for a ") + Level::BlockTypeName(type) +
                     " block; an empty stand-in takes its place");
  block = world_.CreateObject(std::string(Level::BlockTypeName(type)) + " (missing)");
  if (!editor) standIns_.push_back(block);
  return block;
}

void LevelVisualizer::VisualizeLevel(const Level& level, SceneObject* parent, bool editor) {
  SceneObject* baitAnim = world_.Find(BAIT_HOLDER);
  if (baitAnim && baitAnim->childCount() > 0) world_.Destroy(baitAnim->GetChild(0));
  if (!editor) DestroyEditorLevel();
  visualizeLevel.clear();
  editorList_ = editor;
  visualizeLevel.reserve(level.blocks.size() * 2);

  if (baitAnim) {
    if (SceneObject* runner = baitAnim->parent()) {
      // The holder and its parent go back to the origin before the bait model is attached below
      // them.
      runner->SetPosition(Vec3(0.0f));
      runner->SetRotation(QuatIdentity());
    }
    baitAnim->SetLocalPosition(Vec3(0.0f));
    baitAnim->SetLocalRotation(QuatIdentity());
    if (level.type == LevelType::JELLY_RUSH && levelDatabase && level.baitID >= 0 &&
        level.baitID < int(levelDatabase->baits.size())) {
      if (SceneObject* model = world_.Instantiate(levelDatabase->baits[size_t(level.baitID)].prefab, baitAnim)) {
        model->SetLocalPosition(Vec3(0.0f));
        model->SetLocalRotation(QuatIdentity());
      }
    }
  }

  Placer placer;
  for (const Level::Block& b : level.blocks) {
    SceneObject* block = TakeBlock(b.type, editor);
    // LevelController fades touched rail parts and leaves them hidden, so a reused rail block
    // needs its parts shown again.
    if (IsRailKind(b.type)) RestoreRails(block);
    block->SetParent(parent, true);
    visualizeLevel.push_back(block);
    Placement at = placer.Next(b.type);
    // Placed once it has its parent: the position is in world space, the rotation relative to the
    // parent.
    block->SetPosition(at.position);
    block->SetLocalRotation(EulerToQuat({0.0f, float(at.yaw), 0.0f}));

    if (b.gemPatternID >= 0 && levelDatabase && b.gemPatternID < int(levelDatabase->gemPatterns.size())) {
      const std::vector<glm::ivec3>& gems = levelDatabase->gemPatterns[size_t(b.gemPatternID)].gems;
      if (editor)
        SpawnGemsEditor(gems, block);
      else
        SpawnGems(gems, block);
    }
    if (b.obstacleID >= 0 && b.type == BlockType::STRAIGHT_LINE)
      if (const Obstacle* o = WallOf(b)) PlaceWalls(b, *o, block, editor);
  }
}

void LevelVisualizer::PlaceWalls(const Level::Block& b, const Obstacle& o, SceneObject* block, bool editor) {
  SceneObject* holder = block->Find(WALL_HOLDER);
  if (!holder) {
    holder = world_.CreateObject(WALL_HOLDER, block);
    holder->SetLocalPosition(Vec3(0.0f));
    holder->SetLocalRotation(QuatIdentity());
  }
  PoolService* pools = world_.services().pools.get();
  int n = b.ammountOfObstacles;
  size_t kind = size_t(b.obstacleID);
  bool pooledName = kind < plainPools_.size();
  for (int j = 0; j < n; ++j) {
    // The template is checked in play too, although the wall then comes from a pool, so an
    // obstacle without one gets no wall in either mode.
    if (o.prefab.empty() || !world_.HasTemplate(o.prefab)) {
      world_.log().Error("NULL");
      continue;
    }
    SceneObject* wall = nullptr;
    if (editor)
      wall = world_.Instantiate(o.prefab);
    else if (pools)
      wall = pools->Take(pooledName ? plainPools_[kind] : PlainWallPoolName(o));
    if (!wall) continue;
    // Echoes and swapped walls from this pool end up hidden, so a reused one is shown explicitly.
    wall->SetActive(true);
    wall->SetParent(holder, false);
    wall->SetLocalPosition({0.0f, 0.0f, WallZ(j, n)});
    wall->SetLocalRotation(QuatIdentity());
    visualizeLevel.push_back(wall);
  }
}

// The level is not consulted: the wall, gem and block pools take back what they handed out,
// whichever level it was taken for.
void LevelVisualizer::DestroyLevel(const Level*) {
  if (PoolService* pools = world_.services().pools.get()) {
    if (levelDatabase)
      for (size_t i = 0; i < levelDatabase->obstacles.size(); ++i) {
        pools->ReturnAll(i < plainPools_.size() ? plainPools_[i] : PlainWallPoolName(levelDatabase->obstacles[i]));
        pools->ReturnAll(i < detailedPools_.size() ? detailedPools_[i] : DetailedWallPoolName(levelDatabase->obstacles[i]));
      }
    pools->ReturnAll(GEM_POOL);
    for (const std::string& name : blockPools_) pools->ReturnAll(name);
  }
  for (SceneObject* s : standIns_) world_.DestroyImmediate(s);
  standIns_.clear();
  if (SceneObject* baitAnim = world_.Find(BAIT_HOLDER))
    while (baitAnim->childCount() > 0) world_.DestroyImmediate(baitAnim->GetChild(baitAnim->childCount() - 1));
}

void LevelVisualizer::SpawnGems(const std::vector<glm::ivec3>& gems, SceneObject* parent) {
  for (const glm::ivec3& g : gems) SpawnGem(g, parent, false);
}

SceneObject* LevelVisualizer::SpawnGem(const glm::ivec3& gem, SceneObject* parent, bool editor) {
  SceneObject* g = nullptr;
  if (editor) {
    if (database) g = world_.Instantiate(database->gem);
  } else if (PoolService* pools = world_.services().pools.get()) {
    g = pools->Take(GEM_POOL);
  }
  if (!g) return nullptr;
  // Set on each spawn, so the gem shows whatever its last use left switched off.
  if (MeshRenderer* r = g->GetComponent<MeshRenderer>()) r->SetEnabled(true);
  if (SceneObject* shine = g->GetChild(1)) shine->SetActive(true);
  g->SetParent(parent, true);
  g->SetLocalPosition(GemPattern::LocalPosition(gem));
  return g;
}

void LevelVisualizer::RestoreRails(SceneObject* rail) {
  if (!rail) return;
  for (SceneObject* child : rail->children()) {
    if (!EndsWith(child->name, RAIL_PARTS_SUFFIX)) continue;
    for (SceneObject* part : child->children()) {
      part->SetActive(true);
      part->SetLocalScale(Vec3(1.0f));
    }
    return;
  }
}

// ---- editor mode -------------------------------------------------------------------------------

SceneObject* LevelVisualizer::Container() {
  // The cached pointer saves a search by name; the search below also finds a container made
  // earlier, so no second one is created.
  if (container_ && !container_->destroyed()) return container_;
  container_ = world_.Find(EDITOR_CONTAINER);
  if (!container_) container_ = world_.CreateObject(EDITOR_CONTAINER);
  return container_;
}

void LevelVisualizer::VisualizeLevel(const Level& level) { VisualizeLevel(level, Container(), true); }

void LevelVisualizer::SpawnGemsEditor(const std::vector<glm::ivec3>& gems, SceneObject* parent) {
  visualizeLevel.clear();
  editorList_ = true;
  // Without a parent the gems get a straight block of their own at the origin, which joins the
  // list so that DestroyGems removes it too.
  if (!parent && database) {
    parent = world_.Instantiate(database->straitLine);
    if (parent) {
      parent->SetParent(Container(), true);
      parent->SetPosition(Vec3(0.0f));
      visualizeLevel.push_back(parent);
    }
  }
  if (!parent) return;
  for (const glm::ivec3& g : gems)
    if (SceneObject* o = SpawnGem(g, parent, true)) visualizeLevel.push_back(o);
}

void LevelVisualizer::DestroyGems() {
  // Play-mode lists hold pooled objects, which stay the pools'.
  if (!editorList_) {
    visualizeLevel.clear();
    return;
  }
  // A destroyed object leaves the list at once (OnDestroyed), children with their parent, so the
  // list only ever holds live objects.
  while (!visualizeLevel.empty()) {
    SceneObject* o = visualizeLevel.back();
    // Popped before the destroy call, whose observer erases from this same list.
    visualizeLevel.pop_back();
    world_.DestroyImmediate(o);
  }
}

void LevelVisualizer::DestroyEditorLevel() {
  // The blocks, gems and walls hang below the container and go with it.
  if (SceneObject* editor = world_.Find(EDITOR_CONTAINER)) world_.DestroyImmediate(editor);
  if (SceneObject* baitAnim = world_.Find(BAIT_HOLDER))
    while (baitAnim->childCount() > 0) world_.DestroyImmediate(baitAnim->GetChild(baitAnim->childCount() - 1));
}
