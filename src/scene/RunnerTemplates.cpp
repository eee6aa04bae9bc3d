#include "scene/RunnerTemplates.h"

#include <cctype>
#include <cmath>
#include <string>

#include "level/ContactTags.h"
#include "level/SharedNames.h"
#include "level/SharedNumbers.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/FruitColours.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "runners/BaitBehaviour.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "runners/WallContactView.h"
#include "scene/Tuning.h"

namespace {

// ---- models --------------------------------------------------------------------------------

// A soft rounded body in the skin's colour, standing on its pivot, with two eyes on its front.
// Its edges are rounded in 15-degree steps: as round as drawn at any size on a phone, at about
// half the triangles of finer steps, which its two outline shells and its shadow draw again.
SceneObject* BuildSkinModel(World& world, const Skin& skin) {
  SceneObject* root = world.CreateObject(skin.prefab);
  SceneObject* body = world.CreateObject("Body", root);
  body->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.0f});
  MaterialPtr m = Material::Create(skin.name, "Character", Shading::CHARACTER);
  m->SetColor(Names::MAIN_COLOR, skin.color);
  // A dark contour in a white halo: one of them sets the body off from any theme's track and sky.
  m->SetColor("_outline_color", Contrast::DARK_INK);
  m->SetColor("_halo_color", Color::White());
  body->AddComponent<MeshRenderer>(Mesh::RoundedBox(Vec3(Tuning::CHARACTER_SIZE), 0.35f, 3), m);
  MaterialPtr eyeMaterial = Material::Create(skin.name + " eyes", "Unlit", Shading::UNLIT);
  eyeMaterial->SetColor(Names::MAIN_COLOR, Color(0.08f, 0.08f, 0.1f));
  MeshPtr eyeMesh = Mesh::Sphere(0.07f, 12, 8);
  for (float x : {-0.18f, 0.18f}) {
    SceneObject* eye = world.CreateObject("Eye", body);
    eye->SetLocalPosition({x, 0.15f, 0.5f * Tuning::CHARACTER_SIZE});
    eye->AddComponent<MeshRenderer>(eyeMesh, eyeMaterial)->castShadows = false;
  }
  return root;
}

// ---- fruits ---------------------------------------------------------------------------------
// Each bait is modelled after its picture, about 0.8 across, standing on its pivot. Its main part
// is "Body", in the fruit's colour (the same as its picture's); the rest are seeds, stems and
// leaves in their own colours.

constexpr Color LEAF_GREEN{0.3f, 0.72f, 0.28f, 1.0f};
constexpr Color STEM_BROWN{0.42f, 0.3f, 0.16f, 1.0f};

struct FruitParts {
  World& world;
  const Bait& bait;
  MaterialPtr body, leaf, stem;

  FruitParts(World& w, const Bait& b) : world(w), bait(b) {
    body = Material::Create(b.name, "Character", Shading::CHARACTER);
    body->SetColor(Names::MAIN_COLOR, FruitColour(b.name));
    leaf = Material::Create(b.name + " leaf", "Standard");
    leaf->SetColor(Names::MAIN_COLOR, LEAF_GREEN);
    stem = Material::Create(b.name + " stem", "Standard");
    stem->SetColor(Names::MAIN_COLOR, STEM_BROWN);
  }
  SceneObject* Part(const char* name, SceneObject* parent, const Vec3& at, const MeshPtr& mesh,
                    const MaterialPtr& material, const Vec3& euler = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    SceneObject* o = world.CreateObject(name, parent);
    o->SetLocalPosition(at);
    o->SetLocalEulerAngles(euler);
    o->SetLocalScale(scale);
    o->AddComponent<MeshRenderer>(mesh, material)->castShadows = material == body;
    return o;
  }
  // A leaf: a flattened, pointed drop lying along its local +z.
  MeshPtr LeafMesh() {
    return Mesh::Revolved([](float t) { return Vec2(0.5f * std::pow(std::sin(3.14159265f * t), 0.8f) * (1.0f - 0.4f * t), t - 0.5f); }, 10, 8);
  }
};

// Wider above, a soft point below, pale seeds over it and a green star of leaves on top.
void BuildStrawberry(FruitParts& f, SceneObject* root) {
  auto shape = [](float t) {
    float r = t < 0.72f ? 0.36f * std::pow(std::sin(1.5707963f * t / 0.72f), 0.85f)
                        : 0.36f * std::cos(1.5707963f * (t - 0.72f) / 0.28f) * 0.6f + 0.36f * 0.4f * (1.0f - (t - 0.72f) / 0.28f);
    return Vec2(t >= 1.0f ? 0.0f : r, -0.38f + 0.72f * t);
  };
  SceneObject* body = f.Part("Body", root, {0.0f, 0.42f, 0.0f}, Mesh::Revolved(shape, 24, 20), f.body);
  MaterialPtr seed = Material::Create(f.bait.name + " seeds", "Standard");
  seed->SetColor(Names::MAIN_COLOR, Color(1.0f, 0.9f, 0.55f));
  MeshPtr seedMesh = Mesh::Sphere(0.03f, 5, 3);
  // Seeds on a golden-angle spiral: evenly spread, the same on every bait; few and coarse, as
  // the bait is small on the screen.
  constexpr int SEEDS = 16;
  for (int i = 0; i < SEEDS; ++i) {
    float t = 0.12f + 0.72f * (float(i) + 0.5f) / float(SEEDS);
    float phi = float(i) * 2.39996323f;
    Vec2 at = shape(t);
    Vec3 p(std::cos(phi) * at.x * 0.98f, at.y, std::sin(phi) * at.x * 0.98f);
    f.Part("Seed", body, p, seedMesh, seed);
  }
  MeshPtr leafMesh = f.LeafMesh();
  for (int i = 0; i < 5; ++i) {
    const Vec3 turn(-15.0f, 72.0f * float(i), 0.0f);
    f.Part("Leaf", body, Vec3(0.0f, 0.33f, 0.0f) + EulerToQuat(turn) * Vec3(0.0f, 0.0f, 0.12f), leafMesh, f.leaf, turn,
           {0.22f, 0.05f, 0.3f});
  }
  f.Part("Stem", body, {0.0f, 0.4f, 0.0f}, Mesh::Cylinder(0.025f, 0.12f, 6), f.leaf);
}

// Two cherries on stems that meet above them, with a leaf at the joint.
void BuildCherries(FruitParts& f, SceneObject* root) {
  MeshPtr cherry = Mesh::Sphere(0.21f, 18, 12);
  SceneObject* body = f.Part("Body", root, {-0.17f, 0.22f, 0.0f}, cherry, f.body);
  f.Part("Cherry", body, {0.34f, -0.02f, 0.04f}, cherry, f.body);
  MeshPtr stem = Mesh::Cylinder(0.018f, 0.5f, 6);
  // Each stem from the top of its cherry to the joint at (0, 0.68) above the pair's middle.
  for (float side : {-1.0f, 1.0f}) {
    Vec3 from(0.17f * side + 0.17f, 0.2f, 0.0f), to(0.17f, 0.66f, 0.0f);
    Vec3 mid = 0.5f * (from + to);
    float lean = glm::degrees(std::atan2(to.x - from.x, to.y - from.y));
    f.Part("Stem", body, mid, stem, f.stem, {0.0f, 0.0f, -lean}, {1.0f, glm::distance(from, to) / 0.5f, 1.0f});
  }
  f.Part("Leaf", body, {0.32f, 0.7f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -20.0f}, {0.14f, 0.04f, 0.3f});
}

// A lemon lying on its side, turned a little to the view: an oval with a nub at each end.
void BuildLemon(FruitParts& f, SceneObject* root) {
  auto shape = [](float t) {
    float r = 0.3f * std::pow(std::sin(3.14159265f * t), 0.7f);
    float tip = std::max(0.0f, 1.0f - std::abs(2.0f * t - 1.0f) * 1.0f);
    return Vec2(r, 0.46f * (2.0f * t - 1.0f) * (0.9f + 0.1f * tip));
  };
  SceneObject* body =
      f.Part("Body", root, {0.0f, 0.32f, 0.0f}, Mesh::Revolved(shape, 22, 18), f.body, {90.0f, 35.0f, 0.0f});
  MeshPtr nub = Mesh::Sphere(0.06f, 10, 6);
  for (float end : {-1.0f, 1.0f}) f.Part("Tip", body, {0.0f, 0.43f * end, 0.0f}, nub, f.body);
}

// A bunch: rows of grapes narrowing downwards, on a stem.
void BuildGrapes(FruitParts& f, SceneObject* root) {
  MeshPtr grape = Mesh::Sphere(0.12f, 12, 8);
  SceneObject* body = f.Part("Body", root, {0.0f, 0.66f, 0.0f}, grape, f.body);
  const int rows[] = {4, 3, 3, 2, 1};
  for (int row = 0; row < 5; ++row) {
    float ring = 0.05f * float(rows[row]);
    for (int k = 0; k < rows[row]; ++k) {
      if (row == 0 && k == 0) continue;  // the body itself
      float phi = 6.2831853f * float(k) / float(rows[row]) + 0.6f * float(row);
      f.Part("Grape", body, {ring * std::cos(phi), -0.13f * float(row), ring * std::sin(phi) * 0.8f}, grape, f.body);
    }
  }
  f.Part("Stem", body, {0.0f, 0.14f, 0.0f}, Mesh::Cylinder(0.02f, 0.14f, 6), f.stem);
  f.Part("Leaf", body, {0.1f, 0.17f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -30.0f}, {0.16f, 0.04f, 0.26f});
}

// A round peach with a soft crease, a short stem and a leaf.
void BuildPeach(FruitParts& f, SceneObject* root) {
  SceneObject* body = f.Part("Body", root, {0.0f, 0.38f, 0.0f}, Mesh::Sphere(0.37f, 24, 16), f.body, Vec3(0.0f),
                             {1.0f, 0.95f, 0.92f});
  f.Part("Stem", body, {0.0f, 0.38f, 0.0f}, Mesh::Cylinder(0.025f, 0.1f, 6), f.stem);
  f.Part("Leaf", body, {0.1f, 0.38f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -25.0f}, {0.16f, 0.04f, 0.32f});
}

// A blueberry: a round berry with a small dark crown on top.
void BuildBlueberry(FruitParts& f, SceneObject* root) {
  SceneObject* body = f.Part("Body", root, {0.0f, 0.34f, 0.0f}, Mesh::Sphere(0.33f, 22, 14), f.body, Vec3(0.0f),
                             {1.0f, 0.9f, 1.0f});
  MaterialPtr crown = Material::Create(f.bait.name + " crown", "Standard");
  crown->SetColor(Names::MAIN_COLOR, Color(0.16f, 0.18f, 0.42f));
  MeshPtr point = Mesh::Sphere(0.045f, 8, 6);
  for (int i = 0; i < 5; ++i) {
    float phi = 6.2831853f * float(i) / 5.0f;
    f.Part("Crown", body, {0.07f * std::cos(phi), 0.315f, 0.07f * std::sin(phi)}, point, crown);
  }
}

SceneObject* BuildBaitModel(World& world, const Bait& bait) {
  SceneObject* root = world.CreateObject(bait.prefab);
  FruitParts parts(world, bait);
  std::string name;
  for (char c : bait.name) name += char(std::tolower(static_cast<unsigned char>(c)));
  if (name == "strawberry")
    BuildStrawberry(parts, root);
  else if (name == "cherry")
    BuildCherries(parts, root);
  else if (name == "lemon")
    BuildLemon(parts, root);
  else if (name == "grape")
    BuildGrapes(parts, root);
  else if (name == "peach")
    BuildPeach(parts, root);
  else if (name == "blueberry")
    BuildBlueberry(parts, root);
  else  // a fruit without a model of its own: a round one in its colour with a stem
    parts.Part("Stem", parts.Part("Body", root, {0.0f, 0.4f, 0.0f}, Mesh::Sphere(0.4f), parts.body),
               {0.0f, 0.42f, 0.0f}, Mesh::Cylinder(0.06f, 0.16f, 8), parts.leaf);
  return root;
}

// ---- effects -------------------------------------------------------------------------------

ParticleSystem* Burst(World& world, const char* name, SceneObject* parent, const Vec3& at, const Color& colour,
                      int count, float speed, float size, float lifetime) {
  SceneObject* o = world.CreateObject(name, parent);
  o->SetLocalPosition(at);
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->main.looping = false;
  ps->main.playOnAwake = false;
  ps->main.duration = lifetime;
  ps->main.startLifetime = ParticleRange(0.6f * lifetime, lifetime);
  ps->main.startSpeed = ParticleRange(0.5f * speed, speed);
  ps->main.startSize = ParticleRange(0.6f * size, size);
  ps->main.startColor = colour;
  ps->main.gravityModifier = 0.4f;
  ps->main.simulationSpace = ParticleSpace::WORLD;
  ps->main.maxParticles = count * 2;
  ps->emission.rateOverTime = 0.0f;
  ps->emission.bursts = {ParticleBurst{0.0f, count, 1, 0.01f}};
  ps->shape.type = ParticleShape::SPHERE;
  ps->shape.radius = 0.3f;
  ps->overLifetime.endColor = colour.WithAlpha(0.0f);
  ps->overLifetime.endSize = 0.3f;
  return ps;
}

// ---- animations ----------------------------------------------------------------------------

std::shared_ptr<AnimatorController> MakePlayerAnimations() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Player";
  c->AddTrigger(Names::START_TRIGGER);
  c->AddState("Idle", 1.2f, true);
  c->AddState("Run", 0.4f, true);
  c->defaultState = "Idle";
  // Every run starts the run cycle afresh, whichever level left the character running.
  AnimatorTransition& run = c->AddAnyStateTransition("Run").When(Names::START_TRIGGER).Duration(0.1f);
  run.canTransitionToSelf = true;
  return c;
}

std::shared_ptr<AnimatorController> MakeBaitAnimations() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Bait";
  c->AddBool(Names::GAME_START);
  c->AddTrigger(Names::FINISH_TRIGGER);
  c->AddState("Bait Idle", 1.0f, true);
  c->AddState(Names::BAIT_START_JUMP, 0.35f);
  c->AddState("Bait Run", 0.4f, true);
  c->AddState(Names::BAIT_FINISH, 1.0f);
  c->AddState(Names::TRANSITION, 1.0f, true);
  c->defaultState = "Bait Idle";
  // From wherever the last level left it, the raised flag makes it jump off; entering the jump
  // starts the run (BaitBehaviour), and the first running step lowers the flag again.
  c->AddAnyStateTransition(Names::BAIT_START_JUMP).When(Names::GAME_START, true);
  c->AddTransition(Names::BAIT_START_JUMP, "Bait Run").ExitTime(1.0f).Duration(0.1f);
  // At the end of the path: a last hop, then the model is hidden (leaving Names::BAIT_FINISH and
  // entering Names::TRANSITION both hide it).
  c->AddTransition("Bait Run", Names::BAIT_FINISH).When(Names::FINISH_TRIGGER).Duration(0.1f);
  c->AddTransition(Names::BAIT_START_JUMP, Names::BAIT_FINISH).When(Names::FINISH_TRIGGER);
  c->AddTransition(Names::BAIT_FINISH, Names::TRANSITION).ExitTime(1.0f);
  return c;
}

// ---- the character -------------------------------------------------------------------------

PlayerController* BuildPlayer(World& world, const AudioSettings& audio, LevelController* level, RunnerRefs& refs) {
  SceneObject* player = world.CreateObject(RunnerTemplates::PLAYER);
  player->SetLayer(Tuning::PLAYER_LAYER);
  player->SetLocalPosition(PlayerController::START_POSITION);
  player->SetLocalScale(CHARACTER_START_SCALE);

  auto* body = player->AddComponent<Rigidbody>();
  body->SetMass(Tuning::CHARACTER_MASS);
  body->SetDrag(Tuning::CHARACTER_DRAG);
  body->SetAngularDrag(Tuning::CHARACTER_ANGULAR_DRAG);
  body->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  auto* collider = player->AddComponent<BoxCollider>();
  collider->SetSize(Tuning::CHARACTER_COLLIDER_SIZE);
  collider->SetCenter(Tuning::CHARACTER_COLLIDER_CENTER);

  auto* pc = player->AddComponent<PlayerController>();
  pc->audioSettings = &audio;
  pc->levelController = level;
  pc->rb = body;
  auto* contactView = player->AddComponent<WallContactView>();
  contactView->player = pc;
  contactView->levelController = level;
  pc->minScaleX = pc->minScaleY = CHARACTER_MIN_SCALE;
  pc->maxScaleX = pc->maxScaleY = CHARACTER_MAX_SCALE;

  SceneObject* anim = world.CreateObject("PlayerAnim", player);
  pc->playerAnimator = anim->AddComponent<Animator>(RunnerTemplates::PlayerAnimations());
  refs.playerAnim = anim;

  // The guide from the character to the next wall: a translucent beam of the character's
  // cross-section (it is under the squeezed character) with a brighter plate where it meets the
  // wall. Stretched along z by the distance to the wall.
  SceneObject* projection = world.CreateObject("projection", player);
  SceneObject* beam = world.CreateObject(Names::PROJECTION_BODY, projection);
  beam->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.5f});
  MaterialPtr beamMaterial = Material::Create(Names::PROJECTION_BODY, "Unlit", Shading::UNLIT);
  beamMaterial->SetRenderQueue(Material::RENDER_QUEUE_TRANSPARENT);
  beamMaterial->SetColor(Names::MAIN_COLOR, Color(1, 1, 1, 0.3f));
  beam->AddComponent<MeshRenderer>(Mesh::Box(Vec3(Tuning::CHARACTER_SIZE, Tuning::CHARACTER_SIZE, 1.0f)), beamMaterial)
      ->castShadows = false;
  SceneObject* back = world.CreateObject(Names::PROJECTION_BACK, projection);
  back->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 1.0f});
  MaterialPtr backMaterial = Material::Create(Names::PROJECTION_BACK, "Unlit", Shading::UNLIT);
  backMaterial->SetRenderQueue(Material::RENDER_QUEUE_TRANSPARENT + 1);
  backMaterial->SetColor(Names::MAIN_COLOR, Color(1, 1, 1, 0.7f));
  back->AddComponent<MeshRenderer>(Mesh::Quad(Tuning::CHARACTER_SIZE, Tuning::CHARACTER_SIZE), backMaterial)
      ->castShadows = false;
  projection->SetActive(false);
  pc->projection = projection;

  // The turbo trail streams behind in world space at one particle a second per turbo level.
  SceneObject* trailObject = world.CreateObject("Turbo Trail", player);
  trailObject->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, -0.5f});
  trailObject->SetLocalRotation(EulerToQuat({0.0f, 180.0f, 0.0f}));
  auto* trail = trailObject->AddComponent<ParticleSystem>();
  trail->main.looping = true;
  trail->main.playOnAwake = true;
  trail->main.startLifetime = ParticleRange(1.2f, 1.6f);
  trail->main.startSpeed = ParticleRange(0.3f, 0.8f);
  trail->main.startSize = ParticleRange(0.5f, 0.8f);
  trail->main.startColor = Color(1.0f, 0.95f, 0.6f, 0.8f);
  trail->main.simulationSpace = ParticleSpace::WORLD;
  trail->main.maxParticles = 64;
  trail->emission.rateOverTime = 0.0f;
  trail->shape.type = ParticleShape::BOX;
  trail->shape.scale = Vec3(CHARACTER_START_SCALE.x, CHARACTER_START_SCALE.y, 0.4f);
  trail->overLifetime.endColor = Color(1.0f, 0.8f, 0.3f, 0.0f);
  trail->overLifetime.endSize = 0.2f;
  pc->turboTrailParticleSystem = trail;

  const Vec3 middle(0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.0f);
  pc->rombParticleSystem = Burst(world, "Romb", player, middle + Vec3(0, 0, 0.6f), Color(0.7f, 0.9f, 1.0f), 12, 3.0f, 0.25f, 0.5f);
  pc->finishParticleSystem = Burst(world, "Finish Confetti", player, middle + Vec3(0, 1, 0), Color(1.0f, 0.85f, 0.3f), 60, 6.0f, 0.2f, 1.5f);
  pc->turboBurstParticleSystem = Burst(world, "Turbo Burst", player, middle, Color(1.0f, 0.5f, 0.1f), 30, 8.0f, 0.35f, 0.6f);
  pc->turboBurstParticleSystem1 = Burst(world, "Turbo Burst 1", player, middle, Color(1.0f, 0.8f, 0.2f), 20, 5.0f, 0.5f, 0.5f);
  pc->turboBurstParticleSystem2 = Burst(world, "Turbo Burst 2", player, middle, Color(1.0f, 1.0f, 1.0f), 16, 10.0f, 0.2f, 0.4f);
  pc->turboBurstParticleSystem3 = Burst(world, "Turbo Burst 3", player, middle, Color(1.0f, 0.3f, 0.3f), 12, 4.0f, 0.6f, 0.8f);
  return pc;
}

// ---- the bait ------------------------------------------------------------------------------

BaitController* BuildBait(World& world, const GameContent& content, LevelController* level, RunnerRefs& refs) {
  SceneObject* root = world.CreateObject(RunnerTemplates::BAIT);
  root->tag = Tags::BAIT;
  auto* trigger = root->AddComponent<BoxCollider>();
  trigger->SetTrigger(true);
  trigger->SetSize(Tuning::BAIT_TRIGGER_SIZE);
  trigger->SetCenter(Tuning::BAIT_TRIGGER_CENTER);
  auto* bait = root->AddComponent<BaitController>();
  bait->levelDatabase = &content.levelDatabase;
  bait->levelController = level;

  // Child 0 is the dodge holder; its child 0 is "BaitAnim", which holds the level's model.
  SceneObject* holder = world.CreateObject("Evasion", root);
  SceneObject* anim = world.CreateObject("BaitAnim", holder);
  bait->amimator = anim->AddComponent<Animator>(RunnerTemplates::BaitAnimations());
  anim->AddComponent<BaitBehaviour>();
  refs.baitAnim = anim;

  bait->confetti = Burst(world, "Confetti", root, {0, 1.2f, 0}, Color(1.0f, 0.4f, 0.7f), 50, 5.0f, 0.18f, 1.5f);
  bait->confetti->main.startColorAlt = Color(0.4f, 0.8f, 1.0f);
  SceneObject* trailsObject = world.CreateObject("Trails", root);
  trailsObject->SetLocalPosition({0.0f, 0.4f, -0.3f});
  auto* trails = trailsObject->AddComponent<ParticleSystem>();
  trails->main.looping = true;
  trails->main.playOnAwake = false;
  trails->main.startLifetime = ParticleRange(0.5f, 0.8f);
  trails->main.startSpeed = ParticleRange(0.2f, 0.5f);
  trails->main.startSize = ParticleRange(0.15f, 0.3f);
  trails->main.startColor = Color(1.0f, 0.9f, 0.4f, 0.9f);
  trails->main.simulationSpace = ParticleSpace::WORLD;
  trails->main.maxParticles = 80;
  trails->emission.rateOverTime = 40.0f;
  trails->shape.type = ParticleShape::SPHERE;
  trails->shape.radius = 0.3f;
  trails->overLifetime.endColor = Color(1.0f, 0.6f, 0.2f, 0.0f);
  bait->trails = trails;
  return bait;
}

}  // namespace

// ---- public --------------------------------------------------------------------------------

std::shared_ptr<const AnimatorController> RunnerTemplates::PlayerAnimations() {
  static const std::shared_ptr<const AnimatorController> controller = MakePlayerAnimations();
  return controller;
}

std::shared_ptr<const AnimatorController> RunnerTemplates::BaitAnimations() {
  static const std::shared_ptr<const AnimatorController> controller = MakeBaitAnimations();
  return controller;
}

void RunnerTemplates::RegisterTemplates(World& world, const GameContent& content) {
  for (const Skin& skin : content.levelDatabase.skins)
    if (!world.HasTemplate(skin.prefab))
      world.RegisterTemplate(skin.prefab, [skin](World& w) { return BuildSkinModel(w, skin); });
  for (const Bait& bait : content.levelDatabase.baits)
    if (!world.HasTemplate(bait.prefab))
      world.RegisterTemplate(bait.prefab, [bait](World& w) { return BuildBaitModel(w, bait); });
}

void RunnerTemplates::SetUpPhysicsLayers(World& world) {
  Physics* physics = Physics::Of(world);
  if (!physics) return;
  PhysicsLayers& layers = physics->layers();
  layers.SetLayerName(Tuning::PLAYER_LAYER, "Player");
  layers.SetLayerName(Tuning::DEBRIS_LAYER, "Debris");
  if (Tuning::DEBRIS_COLLIDES_WITH_NOTHING)
    for (int other = 0; other < PhysicsLayers::COUNT; ++other) layers.IgnoreLayerCollision(Tuning::DEBRIS_LAYER, other);
}

RunnerRefs RunnerTemplates::Build(World& world, const GameContent& content, const AudioSettings& audio,
                                  LevelController* level) {
  RunnerRefs refs;
  RegisterTemplates(world, content);
  SetUpPhysicsLayers(world);
  refs.player = BuildPlayer(world, audio, level, refs);
  refs.bait = BuildBait(world, content, level, refs);

  SceneObject* cameraObject = world.CreateObject(CAMERA);
  cameraObject->tag = Camera::MAIN_CAMERA_TAG;
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->fieldOfView = CameraController::START_FOV;
  camera->nearClipPlane = 0.3f;
  camera->farClipPlane = 400.0f;
  refs.camera = cameraObject->AddComponent<CameraController>();
  refs.camera->player = refs.player->object();
  refs.player->cameraController = refs.camera;
  return refs;
}

MouseDragHandler* RunnerTemplates::WireDragSurface(World& world, PlayerController* player) {
  SceneObject* surface = nullptr;
  for (SceneObject* root : world.roots()) {
    surface = root->name == DRAG_SURFACE ? root : root->FindDeep(DRAG_SURFACE);
    if (surface) break;
  }
  if (!surface) {
    // No screens built the surface: a full-screen one of our own under every other canvas.
    SceneObject* canvasObject = world.CreateObject(DRAG_CANVAS);
    canvasObject->AddComponent<Canvas>()->sortOrder = 3;
    surface = world.CreateObject(DRAG_SURFACE, canvasObject);
    auto* rect = surface->AddComponent<RectTransform>();
    rect->stretchWidth = rect->stretchHeight = true;
    rect->size = Vec2(0.0f);
    surface->AddComponent<Image>("", Color::Clear());
  }
  auto* handler = surface->GetComponent<MouseDragHandler>();
  if (!handler) handler = surface->AddComponent<MouseDragHandler>();
  handler->playerController = player;
  return handler;
}
