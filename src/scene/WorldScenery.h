#pragma once
// What a world looks like around the track: hills on the horizon, floating islands with their
// props beside and below the track, the sun or moon, clouds, stars and a few drifting particles.
// All drawn only: the placement comes from a hash of the level's index and blocks, never from the
// game's random numbers, and nothing here touches play.
//
// The objects are made once and reused at every level set-up; a world's islands are a handful of
// instanced draws (one mesh and one material per part). Islands hang below the lowest point of
// the track and to its sides, so they are never on it nor between the camera (which rides above
// the track) and the track or a wall's opening.
#include <vector>

#include "level/Level.h"
#include "level/LevelWorld.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

class World;
class SceneObject;
class LevelDatabase;
class GradientBackground;
class ParticleSystem;
class Canvas;
class MeshRenderer;

class WorldScenery : public Component {
 public:
  // The most islands a level shows; a longer level leaves the rest of its blocks bare.
  static constexpr int MAX_PROPS = 120;
  static constexpr int GROWTHS = 2;  // props on one island
  // Islands keep this far under the lowest point of the track (below the corridor of the
  // character and the walls) and this far to the side of it.
  static constexpr float DROP = 4.0f;
  static constexpr float SIDE_MIN = 7.0f;
  static constexpr float SIDE_MAX = 24.0f;
  // The room a run needs around its track: the character at its tallest, the walls' size.
  static constexpr float CHARACTER_HEIGHT = 1.75f;

  struct Box {
    Vec3 min{0.0f}, max{0.0f};
    bool Overlaps(const Box& o) const {
      return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y && min.z < o.max.z &&
             o.min.z < max.z;
    }
  };
  struct Prop {
    Vec3 position{0.0f};  // the middle of the island's top
    float yaw = 0.0f;
    float scale = 1.0f;
    int growths = 0;
    Box bounds;
  };

  // The islands of a level, from its blocks and its index alone: `density` tries per block, each
  // kept when it clears the corridor and the islands before it.
  static void Place(const Level& level, int levelIndex, int density, std::vector<Prop>& out);
  // Per block, the room a run takes: the block's stretch of track, widened by the wall and raised
  // by the walls' and the character's height.
  static void Corridor(const Level& level, std::vector<Box>& out);

  // Makes the objects; call while the scene is built.
  static WorldScenery* Build(World& world, const LevelDatabase& levels, GradientBackground* background,
                             SceneObject* camera, Canvas* screen, MaterialPtr wallSurface, MaterialPtr trimEdge,
                             MaterialPtr trimUnderside);

  void LateUpdate() override;

  // The world now shown, and its islands (for tests).
  int shownLevel() const { return shownLevel_; }
  const std::vector<Prop>& props() const { return placed_; }

 private:
  void ShowLevel(int levelIndex);
  void Recolour();
  void FollowCamera();
  void LayOutStars();

  const LevelDatabase* levels_ = nullptr;
  GradientBackground* background_ = nullptr;
  SceneObject* camera_ = nullptr;
  Canvas* screen_ = nullptr;
  MaterialPtr wallSurface_, trimEdge_, trimUnderside_;
  const LevelWorld* world_ = nullptr;
  int shownLevel_ = -1;
  const Level* shownLevelRecord_ = nullptr;
  uint64_t wallVersion_ = ~uint64_t(0);
  float aspect_ = 0.0f;
  float travelled_ = 0.0f;
  float swayTime_ = 0.0f;  // seconds, for the rays' slow sway
  float bodyRise_ = 0.0f;  // 0 to 1 as the sun or moon comes up
  Vec3 lastCamera_{0.0f};
  bool hasLast_ = false;

  struct Island {
    SceneObject* root = nullptr;
    SceneObject* growth[GROWTHS] = {};
  };
  std::vector<Island> islands_;
  std::vector<Prop> placed_;
  SceneObject* sky_ = nullptr;       // child of the camera: sun, moon, clouds, stars, particles
  SceneObject* hills_[2] = {};       // child of the camera, turned back to the world's axes
  SceneObject* body_ = nullptr;
  SceneObject* stars_ = nullptr;
  std::vector<SceneObject*> clouds_;
  std::vector<SceneObject*> rays_;
  std::vector<Vec2> cloudSpots_;  // screen place of each cloud, x drifting
  ParticleSystem* ambient_ = nullptr;
  MeshPtr starMesh_;
  MeshPtr crowns_[6];  // per PropKind
  std::vector<MeshRenderer*> crownRenderers_;
  MaterialPtr top_, rock_, crown_, far_, near_, bodyMat_, cloud_, star_, ray_;
};
