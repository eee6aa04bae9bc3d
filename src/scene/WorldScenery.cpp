#include "scene/WorldScenery.h"

#include <algorithm>
#include <cmath>

#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "game/WorldBackdrop.h"
#include "level/LevelController.h"
#include "level/LevelDatabase.h"
#include "level/ContentLoader.h"
#include "level/PathGraph.h"
#include "platform/core/Hash.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Canvas.h"
#include "scene/Tuning.h"

namespace {

constexpr float PI = 3.14159265358979f;
// Inside the camera's far plane (400), behind the hills.
constexpr float SKY_DISTANCE = 380.0f;
constexpr float HILL_RADIUS[2] = {340.0f, 240.0f};
constexpr int HILL_PIECES = 12;  // arcs of 30 degrees around the camera
constexpr int MAX_CLOUDS = 8;
constexpr int MAX_RAYS = 8;
constexpr float ISLANDS_DRAWN = 110.0f;  // across the ground from the camera
constexpr float BODY_RISE_TIME = 0.6f;  // seconds the sun or moon takes to come up
// The hills drift by this many degrees per unit the camera runs: the far range less.
constexpr float HILL_DRIFT[2] = {0.04f, 0.1f};

using Hash::Mix;
using Hash::Unit;
uint64_t Key(int a, int b, int c) { return Mix(Mix(Mix(uint64_t(uint32_t(a))) ^ uint64_t(uint32_t(b))) ^ uint64_t(uint32_t(c))); }

// Wound so that a triangle faces along `facing` (clockwise seen from the front).
void AddFacing(Mesh& m, uint32_t a, uint32_t b, uint32_t c, const Vec3& facing) {
  const Vec3 &pa = m.positions[a], &pb = m.positions[b], &pc = m.positions[c];
  if (glm::dot(glm::cross(pb - pa, pc - pa), facing) > 0.0f)
    m.AddTriangle(a, b, c);
  else
    m.AddTriangle(a, c, b);
}

// A flat round shape in the xy plane facing -z (the camera looks along +z).
MeshPtr FacingDisc(const char* name, int segments) {
  auto m = std::make_shared<Mesh>(name);
  uint32_t c = m->AddVertex(Vec3(0.0f), {0, 0, -1}, {0.5f, 0.5f});
  for (int i = 0; i < segments; ++i) {
    float a = 2.0f * PI * float(i) / float(segments);
    m->AddVertex({std::cos(a), std::sin(a), 0.0f}, {0, 0, -1}, {0, 0});
  }
  for (int i = 0; i < segments; ++i)
    AddFacing(*m, c, uint32_t(1 + i), uint32_t(1 + (i + 1) % segments), {0, 0, -1});
  m->Apply();
  return m;
}

// A shaft of light hanging down from its origin: narrow at the top, wider at the foot, facing -z.
MeshPtr RayMesh() {
  auto m = std::make_shared<Mesh>("Ray");
  const Vec3 n(0, 0, -1);
  m->AddVertex({-0.3f, 0.0f, 0.0f}, n, {0, 1});
  m->AddVertex({0.3f, 0.0f, 0.0f}, n, {1, 1});
  m->AddVertex({0.5f, -1.0f, 0.0f}, n, {1, 0});
  m->AddVertex({-0.5f, -1.0f, 0.0f}, n, {0, 0});
  AddFacing(*m, 0, 1, 2, n);
  AddFacing(*m, 0, 2, 3, n);
  m->Apply();
  return m;
}

// One arc of a range of hills around the camera, facing it: a ridge whose height repeats every
// arc, so the pieces join. Heights are elevations (tangents) times the radius; the near range
// reaches down to the valley (foot), the far one only to behind it.
MeshPtr HillArc(const char* name, float radius, float seed, float low, float high, float foot) {
  auto m = std::make_shared<Mesh>(name);
  const int steps = 16;
  const float arc = 2.0f * PI / float(HILL_PIECES);
  for (int i = 0; i <= steps; ++i) {
    float u = float(i) / float(steps);
    float a = arc * (u - 0.5f);
    float ridge = 0.5f + 0.3f * std::sin(2.0f * PI * u + seed) + 0.2f * std::sin(6.0f * PI * u + 2.0f * seed);
    float top = radius * (low + (high - low) * ridge);
    Vec3 dir(std::sin(a), 0.0f, std::cos(a));
    Vec3 inward = -dir;
    m->AddVertex(dir * radius + Vec3(0.0f, top, 0.0f), inward, {u, 1});
    m->AddVertex(dir * radius + Vec3(0.0f, radius * foot, 0.0f), inward, {u, 0});
  }
  for (int i = 0; i < steps; ++i) {
    uint32_t a = uint32_t(2 * i), b = a + 1, c = a + 2, d = a + 3;
    float mid = arc * ((float(i) + 0.5f) / float(steps) - 0.5f);
    Vec3 inward(-std::sin(mid), 0.0f, -std::cos(mid));
    AddFacing(*m, a, b, c, inward);
    AddFacing(*m, c, b, d, inward);
  }
  m->Apply();
  return m;
}

MeshPtr Cone(const char* name, float radius, float height, int slices) {
  return Mesh::Revolved([=](float t) { return Vec2(radius * (1.0f - t), height * t); }, slices, 2);
}

// Appends `from`, scaled and moved, to `into`: a growth's stem and crown are one mesh, one draw.
void Append(Mesh& into, const Mesh& from, const Vec3& offset, const Vec3& scale) {
  const uint32_t base = uint32_t(into.positions.size());
  for (size_t i = 0; i < from.positions.size(); ++i)
    into.AddVertex(from.positions[i] * scale + offset, glm::normalize(from.normals[i] / scale), from.uvs[i]);
  for (uint32_t index : from.indices) into.indices.push_back(base + index);
}

MeshPtr CrownShape(PropKind kind) {
  switch (kind) {
    case PropKind::PINES: return Cone("PineCrown", 0.55f, 1.6f, 6);
    case PropKind::CRYSTALS: return Mesh::Gem(0.35f, 0.5f, 0.9f, 0.0f, 5);
    case PropKind::CORAL:
      return Mesh::Revolved([](float t) { return Vec2(0.22f + 0.12f * std::sin(t * 9.0f), 1.8f * t); }, 5, 5);
    case PropKind::CANDY: return Mesh::Sphere(0.45f, 7, 4);
    default: return Mesh::Sphere(0.6f, 6, 3);
  }
}

// What grows on an island, standing on its foot at the origin: crystals and coral straight from
// the rock, the others on a stem of their own colour.
MeshPtr Crown(PropKind kind) {
  auto m = std::make_shared<Mesh>("Growth");
  const bool stem = kind == PropKind::TREES || kind == PropKind::PINES || kind == PropKind::CANDY;
  if (stem) Append(*m, *Mesh::Cylinder(0.13f, 1.0f, 4), {0.0f, 0.5f, 0.0f}, Vec3(1.0f));
  Append(*m, *CrownShape(kind), {0.0f, stem ? 1.0f : 0.45f, 0.0f}, Vec3(1.0f));
  m->Apply();
  return m;
}

MaterialPtr Lit(const char* name) {
  MaterialPtr m = Material::Create(name, "Track", Shading::LIT);
  m->SetColor(Material::MAIN_COLOR, Color::White());
  return m;
}

MaterialPtr Flat(const char* name) {
  MaterialPtr m = Material::Create(name, "Unlit", Shading::UNLIT);
  m->SetColor(Material::MAIN_COLOR, Color::White());
  return m;
}

MeshRenderer* Draw(SceneObject* o, const MeshPtr& mesh, const MaterialPtr& material) {
  auto* r = o->AddComponent<MeshRenderer>(mesh, material);
  r->castShadows = false;
  return r;
}

// How tall the growths stand over an island's top and how deep its rock hangs, at scale 1.
constexpr float GROWTH_HEIGHT = 2.6f;
constexpr float ROCK_DEPTH = 1.9f;
constexpr float ISLAND_RADIUS = 1.6f;
// Opaque, after the run's own opaque meshes (below the blended ones).
constexpr int SCENERY_QUEUE = Material::RENDER_QUEUE_GEOMETRY_LAST;

}  // namespace

void WorldScenery::Corridor(const Level& level, std::vector<Box>& out) {
  out.clear();
  std::vector<Vec3> graph = PathGraph::LevelToGraph(level);
  const float side = 0.5f * Tuning::TRACK_WIDTH + Tuning::WALL_WIDTH;
  Vec3 from(0.0f, 0.0f, -Tuning::START_BACK);
  for (const Vec3& to : graph) {
    Box b;
    b.min = glm::min(from, to) - Vec3(side, Tuning::SLAB_THICKNESS + CHARACTER_HEIGHT, side);
    b.max = glm::max(from, to) + Vec3(side, Tuning::WALL_HEIGHT + CHARACTER_HEIGHT, side);
    out.push_back(b);
    from = to;
  }
  // The finish platform runs on past its point.
  if (!graph.empty() && graph.size() >= 2) {
    Vec3 d = graph.back() - graph[graph.size() - 2];
    if (glm::length(d) > 1e-3f) {
      Vec3 end = graph.back() + glm::normalize(d) * Tuning::FINISH_AFTER;
      Box b;
      b.min = glm::min(graph.back(), end) - Vec3(side, Tuning::SLAB_THICKNESS + CHARACTER_HEIGHT, side);
      b.max = glm::max(graph.back(), end) + Vec3(side, Tuning::WALL_HEIGHT + CHARACTER_HEIGHT, side);
      out.push_back(b);
    }
  }
}

void WorldScenery::Place(const Level& level, int levelIndex, int density, std::vector<Prop>& out) {
  out.clear();
  std::vector<Box> boxes;
  Corridor(level, boxes);
  std::vector<Vec3> graph = PathGraph::LevelToGraph(level);
  float lowest = 0.0f;
  for (const Vec3& p : graph) lowest = std::min(lowest, p.y);
  for (const Box& b : boxes) lowest = std::min(lowest, b.min.y);
  Vec3 from(0.0f, 0.0f, -Tuning::START_BACK);
  for (size_t k = 0; k < graph.size(); ++k) {
    Vec3 to = graph[k];
    Vec3 d = to - from;
    d.y = 0.0f;
    float len = glm::length(d);
    if (len > 1e-3f) {
      d /= len;
      Vec3 across(d.z, 0.0f, -d.x);
      for (int i = 0; i < density && int(out.size()) < MAX_PROPS; ++i) {
        uint64_t h = Key(levelIndex, int(k), i);
        Prop p;
        p.scale = 1.2f + 1.6f * Unit(Mix(h + 1));
        float along = Unit(Mix(h + 2));
        float sideways = (Unit(Mix(h + 3)) < 0.5f ? -1.0f : 1.0f) * (SIDE_MIN + (SIDE_MAX - SIDE_MIN) * Unit(Mix(h + 4)));
        float drop = DROP + 10.0f * Unit(Mix(h + 5));
        p.position = from + (to - from) * along + across * sideways;
        // The top of what grows on it stays under the corridor.
        p.position.y = lowest - drop - GROWTH_HEIGHT * p.scale;
        p.yaw = 360.0f * Unit(Mix(h + 6));
        p.growths = 1 + int(Unit(Mix(h + 7)) * float(GROWTHS));
        p.growths = std::min(p.growths, GROWTHS);
        float r = ISLAND_RADIUS * p.scale;
        p.bounds.min = p.position - Vec3(r, ROCK_DEPTH * p.scale, r);
        p.bounds.max = p.position + Vec3(r, GROWTH_HEIGHT * p.scale, r);
        bool clear = true;
        for (const Box& b : boxes) clear = clear && !b.Overlaps(p.bounds);
        for (const Prop& q : out) clear = clear && !q.bounds.Overlaps(p.bounds);
        if (clear) out.push_back(p);
      }
    }
    from = to;
  }
}

WorldScenery* WorldScenery::Build(World& world, const LevelDatabase& levels, GradientBackground* background,
                                  SceneObject* camera, Canvas* screen, MaterialPtr wallSurface, MaterialPtr trimEdge,
                                  MaterialPtr trimUnderside) {
  SceneObject* root = world.CreateObject("World Scenery");
  auto* s = root->AddComponent<WorldScenery>();
  s->levels_ = &levels;
  s->background_ = background;
  s->camera_ = camera;
  s->screen_ = screen;
  s->wallSurface_ = std::move(wallSurface);
  s->trimEdge_ = std::move(trimEdge);
  s->trimUnderside_ = std::move(trimUnderside);
  s->top_ = Lit("sceneryGround");
  s->rock_ = Lit("sceneryRock");
  s->crown_ = Lit("sceneryCrown");
  s->far_ = Flat("sceneryFarHills");
  s->near_ = Flat("sceneryNearHills");
  s->bodyMat_ = Flat("skyBody");
  s->cloud_ = Flat("skyCloud");
  s->star_ = Flat("skyStar");
  s->ray_ = Flat("skyRay");
  // The scenery stands behind everything of the run: drawn after the rest of the opaque scene,
  // its pixels hidden by the track, walls and character fail the depth test before they are shaded.
  for (const MaterialPtr& m : {s->top_, s->rock_, s->crown_, s->far_, s->near_, s->bodyMat_, s->star_})
    m->SetRenderQueue(SCENERY_QUEUE);
  s->ray_->SetRenderQueue(Material::RENDER_QUEUE_TRANSPARENT);

  // Low-poly on purpose: a level shows a few dozen islands and each is seen small.
  MeshPtr islandTop = Mesh::Cylinder(ISLAND_RADIUS, 0.45f, 7);
  MeshPtr islandRock = Mesh::Revolved(
      [](float t) { return Vec2(ISLAND_RADIUS * 0.95f * std::pow(t, 0.7f), -ROCK_DEPTH * (1.0f - t)); }, 7, 2);
  for (int k = 0; k < 6; ++k) s->crowns_[k] = Crown(PropKind(k));
  for (int i = 0; i < MAX_PROPS; ++i) {
    Island island;
    island.root = world.CreateObject("Island", root);
    SceneObject* top = world.CreateObject("Top", island.root);
    top->SetLocalPosition({0.0f, -0.225f, 0.0f});
    Draw(top, islandTop, s->top_);
    Draw(world.CreateObject("Rock", island.root), islandRock, s->rock_)->object()->SetLocalPosition({0, -0.44f, 0});
    for (int g = 0; g < GROWTHS; ++g) {
      SceneObject* growth = world.CreateObject("Growth", island.root);
      s->crownRenderers_.push_back(Draw(growth, s->crowns_[1], s->crown_));
      island.growth[g] = growth;
    }
    island.root->SetActive(false);
    s->islands_.push_back(island);
  }

  if (camera) {
    for (int layer = 0; layer < 2; ++layer) {
      s->hills_[layer] = world.CreateObject(layer == 0 ? "Far Hills" : "Near Hills", camera);
      // The far range rises higher over the horizon; the near one is lower and darker.
      MeshPtr arc = layer == 0 ? HillArc("FarHills", HILL_RADIUS[0], 0.7f, 0.1f, 0.27f, -0.02f)
                               : HillArc("NearHills", HILL_RADIUS[1], 2.1f, 0.03f, 0.14f, -0.6f);
      for (int p = 0; p < HILL_PIECES; ++p) {
        SceneObject* piece = world.CreateObject("Hill", s->hills_[layer]);
        piece->SetLocalEulerAngles({0.0f, 360.0f * float(p) / float(HILL_PIECES), 0.0f});
        Draw(piece, arc, layer == 0 ? s->far_ : s->near_)->receiveShadows = false;
      }
    }
    s->sky_ = world.CreateObject("World Sky", camera);
    MeshPtr disc = FacingDisc("SkyDisc", 28);
    s->body_ = world.CreateObject("Body", s->sky_);
    Draw(s->body_, disc, s->bodyMat_);
    MeshPtr puff = FacingDisc("Puff", 16);
    for (int c = 0; c < MAX_CLOUDS; ++c) {
      SceneObject* cloud = world.CreateObject("Cloud", s->sky_);
      const Vec3 puffs[4] = {{-0.9f, -0.1f, 0.0f}, {0.0f, 0.15f, -0.5f}, {0.8f, 0.0f, -1.0f}, {0.1f, -0.3f, -1.5f}};
      const Vec3 sizes[4] = {{2.0f, 0.2f, 1}, {1.5f, 0.28f, 1}, {1.2f, 0.18f, 1}, {3.0f, 0.12f, 1}};
      for (int p = 0; p < 4; ++p) {
        SceneObject* part = world.CreateObject("Puff", cloud);
        part->SetLocalPosition(puffs[p]);
        part->SetLocalScale(sizes[p]);
        Draw(part, puff, s->cloud_);
      }
      cloud->SetActive(false);
      s->clouds_.push_back(cloud);
    }
    MeshPtr ray = RayMesh();
    for (int i = 0; i < MAX_RAYS; ++i) {
      SceneObject* shaft = world.CreateObject("Ray", s->sky_);
      Draw(shaft, ray, s->ray_);
      shaft->SetActive(false);
      s->rays_.push_back(shaft);
    }
    s->stars_ = world.CreateObject("Stars", s->sky_);
    s->starMesh_ = std::make_shared<Mesh>("Stars");
    Draw(s->stars_, s->starMesh_, s->star_);
    SceneObject* drift = world.CreateObject("Ambient", s->sky_);
    auto* ps = drift->AddComponent<ParticleSystem>();
    ps->SetRandomSeed(0x5C3E0A11ull);  // its own numbers: never the game's
    ps->main.playOnAwake = false;
    ps->main.looping = true;
    ps->main.simulationSpace = ParticleSpace::LOCAL;
    ps->shape.type = ParticleShape::BOX;
    ps->shape.position = {0.0f, 0.5f, 11.0f};
    ps->shape.scale = {12.0f, 7.0f, 12.0f};
    ps->main.maxParticles = ContentLoader::MAX_AMBIENT_PARTICLES;
    s->ambient_ = ps;
  }
  return s;
}

void WorldScenery::LateUpdate() {
  const GameController* g = GameController::instance;
  const LevelController* lc = LevelController::instance;
  int level = g ? g->currentLevel : -1;
  const Level* record = lc ? lc->level : nullptr;
  // A level set-up starts the theme anew, which shows the theme's gradient alone: show the world.
  bool reset = background_ && world_ && world_->sky.own() && background_->worldSky() == nullptr;
  if (level >= 0 && (level != shownLevel_ || record != shownLevelRecord_ || reset)) {
    shownLevelRecord_ = record;
    ShowLevel(level);
  }
  if (world_ && wallSurface_ && wallSurface_->version() != wallVersion_) Recolour();
  FollowCamera();
}

void WorldScenery::ShowLevel(int levelIndex) {
  shownLevel_ = levelIndex;
  world_ = &levels_->GetWorld(levelIndex);
  const LevelWorld& w = *world_;
  // Islands from the level's own blocks.
  placed_.clear();
  if (w.scenery.props != PropKind::NONE && size_t(levelIndex) < levels_->levels.size())
    Place(levels_->levels[size_t(levelIndex)], levelIndex, w.scenery.density, placed_);
  for (MeshRenderer* r : crownRenderers_) r->SetMesh(crowns_[int(w.scenery.props)]);
  for (size_t i = 0; i < islands_.size(); ++i) {
    Island& island = islands_[i];
    if (i >= placed_.size()) {
      if (island.root->activeSelf()) island.root->SetActive(false);
      continue;
    }
    const Prop& p = placed_[i];
    island.root->SetLocalPosition(p.position);
    island.root->SetLocalEulerAngles({0.0f, p.yaw, 0.0f});
    island.root->SetLocalScale(Vec3(p.scale));
    uint64_t h = Key(levelIndex, int(i), 99);
    for (int gi = 0; gi < GROWTHS; ++gi) {
      SceneObject* growth = island.growth[gi];
      bool on = gi < p.growths;
      growth->SetActive(on);
      if (!on) continue;
      float a = 2.0f * PI * Unit(Mix(h + uint64_t(gi)));
      float r = gi == 0 ? 0.25f : 0.95f;
      float size = gi == 0 ? 1.0f : 0.7f;
      growth->SetLocalPosition({r * std::cos(a), 0.0f, r * std::sin(a)});
      growth->SetLocalScale(Vec3(size, size * (0.8f + 0.5f * Unit(Mix(h + 7 + uint64_t(gi)))), size));
    }
    // Woken by FollowCamera when the camera comes near.
    if (island.root->activeSelf()) island.root->SetActive(false);
  }
  if (hills_[0] && hills_[1]) {
    hills_[0]->SetActive(w.scenery.farHills.a > 0.0f);
    hills_[1]->SetActive(w.scenery.nearHills.a > 0.0f);
  }
  if (sky_) sky_->SetActive(w.sky.own());
  aspect_ = 0.0f;  // the clouds are laid out again
  if (stars_) LayOutStars();
  if (ambient_) {
    const WorldParticles& a = w.particles;
    bool on = a.kind != AmbientKind::NONE && a.count > 0;
    ambient_->Stop(true);
    if (on) {
      ParticleSystem& ps = *ambient_;
      ps.main.startColor = a.color;
      ps.overLifetime.endColor = a.color.WithAlpha(0.0f);
      ps.main.startLifetime = {3.0f, 5.0f};
      ps.emission.rateOverTime = float(a.count) / 4.0f;
      ps.main.maxParticles = a.count;
      ps.main.startSpeed = {-3.0f, -1.5f};  // towards the camera: the run goes through them
      ps.main.startSize = {0.05f, 0.1f};
      ps.main.gravityModifier = 0.0f;
      ps.overLifetime.endSize = 1.0f;
      switch (a.kind) {
        case AmbientKind::LEAVES: ps.main.gravityModifier = 0.01f; ps.main.startSize = {0.08f, 0.13f}; break;
        case AmbientKind::FIREFLIES: ps.main.startSize = {0.05f, 0.08f}; ps.overLifetime.endSize = 0.3f; break;
        case AmbientKind::SNOW: ps.main.gravityModifier = 0.015f; break;
        case AmbientKind::BUBBLES: ps.main.gravityModifier = -0.03f; ps.main.startSize = {0.06f, 0.14f}; break;
        case AmbientKind::SPARKLES: ps.main.startSize = {0.04f, 0.08f}; ps.overLifetime.endSize = 0.2f; break;
        default: break;
      }
      ps.Play(false);
    }
  }
  wallVersion_ = ~uint64_t(0);
  Recolour();
}

void WorldScenery::Recolour() {
  if (!world_) return;
  const LevelWorld& w = *world_;
  Color surface = wallSurface_ ? wallSurface_->GetColor(Material::MAIN_COLOR) : Color::White();
  wallVersion_ = wallSurface_ ? wallSurface_->version() : 0;
  // Everything that can show through an opening keeps apart from the wall's face.
  const WorldBackdrop::SceneryColors seen = WorldBackdrop::FitScenery(w.scenery, surface);
  far_->SetColor(Material::MAIN_COLOR, seen.farHills.WithAlpha(1.0f));
  near_->SetColor(Material::MAIN_COLOR, seen.nearHills.WithAlpha(1.0f));
  top_->SetColor(Material::MAIN_COLOR, seen.ground.WithAlpha(1.0f));
  rock_->SetColor(Material::MAIN_COLOR, seen.rock.WithAlpha(1.0f));
  crown_->SetColor(Material::MAIN_COLOR, seen.crown.WithAlpha(1.0f));
  bodyMat_->SetColor(Material::MAIN_COLOR, w.sky.bodyColor.WithAlpha(1.0f));
  star_->SetColor(Material::MAIN_COLOR, Color(1.0f, 1.0f, 0.92f));
  ray_->SetColor(Material::MAIN_COLOR, Lerp(w.sky.horizon, Color::White(), 0.7f).WithAlpha(0.13f));
  if (trimEdge_ && w.trim.edge.a > 0.0f) trimEdge_->SetColor(Material::MAIN_COLOR, w.trim.edge.WithAlpha(1.0f));
  if (trimUnderside_ && w.trim.underside.a > 0.0f)
    trimUnderside_->SetColor(Material::MAIN_COLOR, w.trim.underside.WithAlpha(1.0f));
  if (background_) {
    background_->SetWorldSky(&w.sky, surface);
    cloud_->SetColor(Material::MAIN_COLOR, background_->shownCloud().WithAlpha(1.0f));
  }
}

void WorldScenery::FollowCamera() {
  if (!camera_ || !world_) return;
  const Camera* cam = camera_->GetComponent<Camera>();
  Vec3 at = camera_->position();
  Quat turn = camera_->rotation();
  if (hasLast_) {
    Vec3 d = at - lastCamera_;
    float step = glm::length(Vec3(d.x, 0.0f, d.z));
    if (step < 5.0f) travelled_ += step;  // a level set-up jumps: no drift for it
  }
  lastCamera_ = at;
  hasLast_ = true;
  // Only the islands near the camera take part in the frame, as only the blocks near the character
  // are drawn; the others sleep, so that the renderer's walk of the scene skips them whole. A
  // margin between waking and sleeping keeps one on the edge from flickering.
  for (size_t i = 0; i < placed_.size() && i < islands_.size(); ++i) {
    Vec3 d = placed_[i].position - at;
    float across = d.x * d.x + d.z * d.z;
    SceneObject* root = islands_[i].root;
    if (!root->activeSelf() && across < ISLANDS_DRAWN * ISLANDS_DRAWN) root->SetActive(true);
    else if (root->activeSelf() && across > (ISLANDS_DRAWN + 15.0f) * (ISLANDS_DRAWN + 15.0f)) root->SetActive(false);
  }
  // The hills turn with the world as the camera turns and drift as it runs, but keep their
  // height on screen whatever the camera's pitch, as the backdrop's gradient does: they always
  // meet its haze and stay under the HUD.
  const Vec3 forward = turn * Vec3(0, 0, 1);
  const float yaw = std::atan2(forward.x, forward.z) * 180.0f / PI;
  for (int layer = 0; layer < 2; ++layer) {
    if (!hills_[layer] || !hills_[layer]->activeSelf()) continue;
    hills_[layer]->SetLocalEulerAngles({0.0f, std::fmod(travelled_ * HILL_DRIFT[layer] - yaw, 360.0f), 0.0f});
  }
  if (!sky_ || !sky_->activeSelf() || !cam) return;
  float aspect = 0.5f;
  if (screen_ && screen_->screenSize().y > 0.0f) aspect = screen_->screenSize().x / screen_->screenSize().y;
  float tanHalf = std::tan(0.5f * cam->fieldOfView * PI / 180.0f);
  auto place = [&](SceneObject* o, float sx, float sy, float radius, float depth) {
    float d = SKY_DISTANCE - depth;
    o->SetLocalPosition({(2.0f * sx - 1.0f) * tanHalf * aspect * d, (2.0f * sy - 1.0f) * tanHalf * d, d});
    float r = 2.0f * radius * tanHalf * d;
    o->SetLocalScale(Vec3(r, r, 1.0f));
  };
  const WorldSky& sky = world_->sky;
  bool relayout = std::abs(aspect - aspect_) > 1e-3f;
  // The start screen has its buttons in that corner: the body comes up once the run starts.
  const GameController* game = GameController::instance;
  const bool bodyShown = sky.body != CelestialBody::NONE && game && game->gameStage != GameStage::START;
  bodyRise_ = bodyShown ? std::min(1.0f, bodyRise_ + time().unscaledDeltaTime / BODY_RISE_TIME) : 0.0f;
  if (bodyShown) {
    // High in the open corner beside the HUD: never behind the track, the bait or a label.
    const float ease = bodyRise_ * bodyRise_ * (3.0f - 2.0f * bodyRise_);
    float radius = std::min(sky.bodySize, WorldBackdrop::BODY_MAX_RADIUS) * ease;
    const Vec2 at = WorldBackdrop::BODY_PLACE;
    place(body_, at.x, at.y, radius, 1.0f);
  }
  body_->SetActive(bodyShown && bodyRise_ > 0.0f);
  int clouds = std::min(sky.clouds, MAX_CLOUDS);
  if (relayout) {
    cloudSpots_.clear();
    for (int c = 0; c < MAX_CLOUDS; ++c)
      cloudSpots_.push_back({1.4f * Unit(Key(shownLevel_, c, 1)), 0.6f + 0.1f * Unit(Key(shownLevel_, c, 2))});
  }
  for (int c = 0; c < MAX_CLOUDS; ++c) {
    bool on = c < clouds;
    if (clouds_[size_t(c)]->activeSelf() != on) clouds_[size_t(c)]->SetActive(on);
    if (!on) continue;
    // Drifting sideways as the run goes on, wrapping round past the edges.
    float x = std::fmod(cloudSpots_[size_t(c)].x + travelled_ * 0.0015f * (1.0f + 0.3f * float(c % 3)), 1.4f) - 0.2f;
    place(clouds_[size_t(c)], x, cloudSpots_[size_t(c)].y, 0.03f, SKY_DISTANCE - 300.0f + 6.0f * float(c));
  }
  // Shafts of light in the open sky, swaying slowly; they end at the walls' top, so nothing seen
  // through an opening is lit by them.
  swayTime_ += time().unscaledDeltaTime;
  const int rays = std::min(sky.rays, MAX_RAYS);
  const float unit = 2.0f * tanHalf * (SKY_DISTANCE - 40.0f);  // world units per screen height
  for (int i = 0; i < MAX_RAYS; ++i) {
    SceneObject* shaft = rays_[size_t(i)];
    bool on = i < rays;
    if (shaft->activeSelf() != on) shaft->SetActive(on);
    if (!on) continue;
    float sx = (float(i) + 0.5f + 0.4f * (Unit(Key(i, 11, 1)) - 0.5f)) / float(rays);
    float d = SKY_DISTANCE - 40.0f - float(i);
    float length = 1.02f - WorldBackdrop::WALL_ZONE_TOP;
    float roll = 14.0f + 4.0f * std::sin(0.25f * swayTime_ + 1.7f * float(i));
    shaft->SetLocalPosition({(2.0f * sx - 1.0f) * tanHalf * aspect * d, tanHalf * d * 1.02f, d});
    shaft->SetLocalEulerAngles({0.0f, 0.0f, roll});
    shaft->SetLocalScale({unit * (0.04f + 0.04f * Unit(Key(i, 11, 2))), unit * length / std::cos(roll * PI / 180.0f), 1.0f});
  }
  aspect_ = aspect;
}

void WorldScenery::LayOutStars() {
  // Spread over the widest portrait screen there is, so one layout serves every screen shape;
  // the stars past a narrower screen's edge are simply not seen.
  constexpr float WIDEST = 0.8f;
  const WorldSky& sky = world_->sky;
  const Camera* cam = camera_ ? camera_->GetComponent<Camera>() : nullptr;
  const float tanHalf = std::tan(0.5f * (cam ? cam->fieldOfView : 60.0f) * PI / 180.0f);
  starMesh_->positions.clear();
  starMesh_->normals.clear();
  starMesh_->uvs.clear();
  starMesh_->indices.clear();
  const float d = SKY_DISTANCE + 5.0f;
  for (int i = 0; i < sky.stars; ++i) {
    float sx = Unit(Key(i, 7, 3));
    float sy = WorldBackdrop::WALL_ZONE_TOP + 0.02f + (1.0f - WorldBackdrop::WALL_ZONE_TOP) * Unit(Key(i, 7, 4));
    float size = (0.6f + 1.4f * Unit(Key(i, 7, 5))) * d * 0.0022f;
    Vec3 c((2.0f * sx - 1.0f) * tanHalf * WIDEST * d, (2.0f * sy - 1.0f) * tanHalf * d, d);
    uint32_t base = uint32_t(starMesh_->positions.size());
    const Vec3 n(0, 0, -1);
    starMesh_->AddVertex(c + Vec3(-size, 0, 0), n, {0, 0});
    starMesh_->AddVertex(c + Vec3(0, size, 0), n, {0, 0});
    starMesh_->AddVertex(c + Vec3(size, 0, 0), n, {0, 0});
    starMesh_->AddVertex(c + Vec3(0, -size, 0), n, {0, 0});
    AddFacing(*starMesh_, base, base + 1, base + 2, n);
    AddFacing(*starMesh_, base, base + 2, base + 3, n);
  }
  starMesh_->Apply();
  stars_->SetActive(sky.stars > 0);
}
