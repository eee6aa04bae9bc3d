#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderScale.h"
#include "platform/render/ViewFade.h"

namespace {

constexpr float TOL = 1e-4f;

// ---- materials and renderers ---------------------------------------------------------------

TEST(MaterialCopy, FirstAccessCopiesAndLaterAccessesReuseTheCopy) {
  World w;
  MaterialPtr shared = Material::Create("obstacleBody", "Track");
  shared->SetColor("_main_color", Color(0.2f, 0.4f, 0.6f, 1.0f));
  shared->SetRenderQueue(2000);
  auto* a = w.CreateObject("a")->AddComponent<MeshRenderer>(Mesh::Box(), shared);
  auto* b = w.CreateObject("b")->AddComponent<MeshRenderer>(Mesh::Box(), shared);

  MaterialPtr own = a->material();
  ASSERT_TRUE(own);
  EXPECT_NE(own, shared);
  EXPECT_TRUE(a->hasOwnMaterial());
  EXPECT_EQ(own->shader(), "Track");
  EXPECT_EQ(own->GetColor("_main_color"), Color(0.2f, 0.4f, 0.6f, 1.0f));

  own->SetColor("_main_color", Color::White());
  own->SetRenderQueue(3001);
  EXPECT_EQ(shared->GetColor("_main_color"), Color(0.2f, 0.4f, 0.6f, 1.0f)) << "the shared material is untouched";
  EXPECT_EQ(shared->renderQueue(), 2000);
  EXPECT_EQ(b->sharedMaterial(), shared) << "the other renderer still draws with the shared material";
  EXPECT_FALSE(b->hasOwnMaterial());

  EXPECT_EQ(a->material(), own) << "the same copy on every later access";
  EXPECT_EQ(a->sharedMaterial(), own) << "the renderer draws with its copy";

  // Theme colours written to the shared material no longer reach the renderer with a copy.
  shared->SetColor("_main_color", Color::Black());
  EXPECT_EQ(a->material()->GetColor("_main_color"), Color::White());

  // A new shared material replaces the copy; the next access copies the new one.
  MaterialPtr other = Material::Create("railBody");
  a->SetSharedMaterial(other);
  EXPECT_FALSE(a->hasOwnMaterial());
  EXPECT_EQ(a->sharedMaterial(), other);
  MaterialPtr second = a->material();
  EXPECT_NE(second, other);
  EXPECT_NE(second, own);

  auto* bare = w.CreateObject("bare")->AddComponent<MeshRenderer>();
  EXPECT_EQ(bare->material(), nullptr) << "nothing to copy";
}

// A fade's copy that nobody else holds is kept and refilled by the next copy: same storage, the
// new shared material's content, and a version the renderer has not seen for that object.
TEST(MaterialCopy, ADroppedCopyIsRefilledFromTheNewSharedMaterial) {
  World w;
  MaterialPtr first = Material::Create("obstacleBody", "Track");
  first->SetColor("_main_color", Color(0.2f, 0.4f, 0.6f, 1.0f));
  first->SetFloat("_rim", 0.5f);
  MaterialPtr second = Material::Create("railBody", "Standard");
  second->SetColor("_main_color", Color(0.9f, 0.1f, 0.1f, 1.0f));
  second->SetRenderQueue(3000);
  auto* r = w.CreateObject("wall")->AddComponent<MeshRenderer>(Mesh::Box(), first);

  const Material* faded = r->material().get();
  const_cast<Material*>(faded)->SetColor("_main_color", Color::White());
  uint64_t fadedVersion = faded->version();
  r->SetSharedMaterial(second);
  const MaterialPtr& again = r->material();
  EXPECT_EQ(again.get(), faded) << "the dropped copy is reused";
  EXPECT_NE(again, second);
  EXPECT_EQ(again->name(), "railBody (Instance)");
  EXPECT_EQ(again->shader(), "Standard");
  EXPECT_EQ(again->GetColor("_main_color"), Color(0.9f, 0.1f, 0.1f, 1.0f));
  EXPECT_FALSE(again->HasFloat("_rim")) << "nothing of the first material is left";
  EXPECT_EQ(again->renderQueue(), 3000);
  EXPECT_GT(again->version(), std::max(fadedVersion, second->version()));
}

// The shading kind travels with every copy: a fading gem still glints, a faded halo stays flat.
TEST(MaterialCopy, CopiesKeepTheShadingKind) {
  World w;
  MaterialPtr gem = Material::Create("gem", "Gem", Shading::GEM);
  MaterialPtr halo = Material::Create("gemHalo", "Unlit", Shading::UNLIT);
  auto* r = w.CreateObject("gem")->AddComponent<MeshRenderer>(Mesh::Box(), gem);
  EXPECT_EQ(r->material()->shading(), Shading::GEM) << "the first access's copy";
  r->SetSharedMaterial(halo);
  EXPECT_EQ(r->material()->shading(), Shading::UNLIT) << "a dropped copy refilled";
  EXPECT_EQ(halo->Clone()->shading(), Shading::UNLIT);
  EXPECT_EQ(Material::Create("plain", "Unlit")->shading(), Shading::LIT) << "the shader's name says nothing";
}

TEST(MaterialProperties, ColourEqualityDecidesWhetherAWriteIsAChange) {
  struct Case {
    const char* what;
    Color written;
    bool changes;
  };
  const Color start(0.5f, 0.5f, 0.5f, 1.0f);
  const Case cases[] = {
      {"the same colour", start, false},
      // squared differences 4 x 1e-12 sum below 1e-10: the same colour
      {"1e-6 on every channel", Color(0.500001f, 0.500001f, 0.500001f, 1.000001f), false},
      // 1e-4 squared is 1e-8, well above 1e-10
      {"1e-4 on red", Color(0.5001f, 0.5f, 0.5f, 1.0f), true},
      {"alpha only", Color(0.5f, 0.5f, 0.5f, 0.7f), true},
  };
  for (const Case& c : cases) {
    Material m("m");
    m.SetColor("_main_color", start);
    uint64_t before = m.version();
    m.SetColor("_main_color", c.written);
    EXPECT_EQ(m.version() != before, c.changes) << c.what;
    const Color got = m.GetColor("_main_color");
    const Color expected = c.changes ? c.written : start;
    EXPECT_FLOAT_EQ(got.r, expected.r) << c.what;
    EXPECT_FLOAT_EQ(got.a, expected.a) << c.what;
  }
}

TEST(MaterialProperties, NamedPropertiesAreSeparateAndMissingOnesHaveDefaults) {
  Material m("platformSurface");
  EXPECT_FALSE(m.HasColor("_BaseColor"));
  EXPECT_EQ(m.GetColor("_BaseColor"), Color::Black());
  EXPECT_EQ(m.GetFloat("_Glossiness"), 0.0f);

  m.SetColor("_BaseColor", Color(1, 0, 0, 1));
  m.SetColor("_main_color", Color(0, 1, 0, 1));
  m.SetFloat("_Glossiness", 0.25f);
  EXPECT_TRUE(m.HasColor("_BaseColor"));
  EXPECT_TRUE(m.HasColor("_main_color"));
  EXPECT_FALSE(m.HasColor("_main_colour")) << "names match exactly";
  EXPECT_FALSE(m.HasColor("_Glossiness")) << "floats and colours are separate";
  EXPECT_EQ(m.GetColor("_BaseColor"), Color(1, 0, 0, 1));
  EXPECT_EQ(m.GetColor("_main_color"), Color(0, 1, 0, 1));
  EXPECT_EQ(m.GetFloat("_Glossiness"), 0.25f);
  EXPECT_EQ(m.colors().size(), 2u);

  uint64_t v = m.version();
  m.SetFloat("_Glossiness", 0.25f);
  EXPECT_EQ(m.version(), v) << "an equal float is no change";
  m.SetShader("Standard");
  EXPECT_EQ(m.version(), v) << "the same shader is no change";
  m.SetShader("Unlit");
  EXPECT_GT(m.version(), v);
}

TEST(MaterialProperties, RenderQueueDecidesBlendingAndBumpsTheVersion) {
  Material m("echo");
  EXPECT_EQ(m.renderQueue(), Material::RENDER_QUEUE_OPAQUE);
  EXPECT_FALSE(m.isTransparent());
  uint64_t v = m.version();
  m.SetRenderQueue(2000);
  EXPECT_EQ(m.version(), v);
  m.SetRenderQueue(3001);
  EXPECT_GT(m.version(), v);
  EXPECT_TRUE(m.isTransparent());
  m.SetRenderQueue(Material::RENDER_QUEUE_GEOMETRY_LAST);
  EXPECT_FALSE(m.isTransparent()) << "the last geometry queue is still opaque";
  m.SetRenderQueue(Material::RENDER_QUEUE_GEOMETRY_LAST + 1);
  EXPECT_TRUE(m.isTransparent());
}

// ---- the draw list -------------------------------------------------------------------------

TEST(DrawList, CollectsVisibleRenderersWithWorldMatricesSortedIntoInstancedRuns) {
  World w;
  MeshPtr cube = Mesh::Box();
  MeshPtr gem = Mesh::Gem();
  MaterialPtr wall = Material::Create("obstacleBody");
  MaterialPtr fade = Material::Create("fade");
  fade->SetRenderQueue(3000);

  SceneObject* parent = w.CreateObject("wall");
  parent->SetLocalPosition({0, 0, 20});
  parent->SetLocalEulerAngles({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});
  std::vector<MeshRenderer*> cubes;
  for (int i = 0; i < 3; ++i) {
    SceneObject* c = w.CreateObject("cube" + std::to_string(i), parent);
    c->SetLocalPosition({float(i), 0.5f, 0});
    cubes.push_back(c->AddComponent<MeshRenderer>(cube, wall));
  }
  w.CreateObject("gem")->AddComponent<MeshRenderer>(gem, wall);
  auto* copied = w.CreateObject("copied")->AddComponent<MeshRenderer>(cube, wall);
  copied->material();
  SceneObject* hidden = w.CreateObject("hidden");
  hidden->AddComponent<MeshRenderer>(cube, wall);
  hidden->SetActive(false);
  w.CreateObject("off")->AddComponent<MeshRenderer>(cube, wall)->SetEnabled(false);
  SceneObject* near = w.CreateObject("near");
  near->SetLocalPosition({0, 0, 5});
  near->AddComponent<MeshRenderer>(cube, fade);
  SceneObject* far = w.CreateObject("far");
  far->SetLocalPosition({0, 0, 50});
  far->AddComponent<MeshRenderer>(cube, fade);

  // A far stretch of track left out of drawing: nothing below it is collected.
  SceneObject* undrawn = w.CreateObject("undrawn");
  w.CreateObject("under", undrawn)->AddComponent<MeshRenderer>(cube, wall);
  undrawn->SetDrawn(false);

  std::vector<RenderItem> items;
  MeshRenderer::Collect(w, items);
  ASSERT_EQ(items.size(), 7u) << "inactive objects, disabled renderers and what is not drawn are left out";
  for (const RenderItem& item : items) {
    const Mat4 expected = item.renderer->object()->localToWorld();
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(item.localToWorld[col][row], expected[col][row], TOL);
  }

  MeshRenderer::SortForDrawing(items, Vec3(0.0f));
  std::vector<RenderBatch> batches;
  MeshRenderer::GroupBatches(items, batches);
  // Opaque: the three wall cubes (one key), the gem, the renderer with its own copy; then the
  // two blended cubes, far before near, in one run (instances draw in order, so blending holds).
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches.back().first, 5u);
  EXPECT_EQ(batches.back().count, 2u);
  size_t cubeRun = 0;
  for (const RenderBatch& b : batches)
    if (b.count == 3) {
      cubeRun = b.first;
      EXPECT_EQ(items[b.first].key(), cubes[0]->batchKey());
    }
  EXPECT_EQ(items[cubeRun].mesh, cube.get());
  // Within the run near to far, so the depth test spares what the nearer ones hide.
  auto distance = [&](size_t i) { return glm::length(Vec3(items[i].localToWorld[3])); };
  EXPECT_LT(distance(cubeRun), distance(cubeRun + 1));
  EXPECT_LT(distance(cubeRun + 1), distance(cubeRun + 2));
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(items[i].material->isTransparent());
  EXPECT_EQ(items[5].renderer->object()->name, "far");
  EXPECT_EQ(items[6].renderer->object()->name, "near");
  EXPECT_NE(copied->batchKey(), cubes[0]->batchKey()) << "an own copy cannot join the shared run";
}

// The renderer finds its camera, sun and the like on the same walk: below what is not drawn
// too (a camera or light there still counts), never below what is inactive.
TEST(DrawList, TheWalkShowsTheOtherComponentsBelowUndrawnButNotBelowInactiveObjects) {
  World w;
  SceneObject* undrawn = w.CreateObject("undrawn");
  Light* under = w.CreateObject("sun", undrawn)->AddComponent<Light>();
  w.CreateObject("mesh", undrawn)->AddComponent<MeshRenderer>(Mesh::Box(), Material::Create("m"));
  undrawn->SetDrawn(false);
  SceneObject* off = w.CreateObject("off");
  Light* hidden = w.CreateObject("hidden sun", off)->AddComponent<Light>();
  off->SetActive(false);

  std::vector<RenderItem> items;
  std::vector<std::pair<const Component*, bool>> seen;  // with live and in the hierarchy
  const MeshRenderer::ComponentVisitor visit = [&](Component& c, bool live, bool inHierarchy) {
    seen.emplace_back(&c, live && inHierarchy);
  };
  MeshRenderer::Collect(w, items, &visit);
  EXPECT_TRUE(items.empty()) << "the renderer below the undrawn object is not collected";
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<const Component*, bool>(under, true)), seen.end());
  for (const auto& [component, live] : seen) {
    EXPECT_NE(component, hidden) << "nothing below an inactive object is shown";
    EXPECT_EQ(dynamic_cast<const MeshRenderer*>(component), nullptr) << "renderers are collected, not shown";
  }
}

// ---- camera --------------------------------------------------------------------------------

struct CameraFixture : ::testing::Test {
  World w;
  Camera* cam = nullptr;
  void SetUp() override {
    cam = w.CreateObject("Main Camera")->AddComponent<Camera>();
    cam->fieldOfView = 60.0f;
  }
  void Pose(const Vec3& position, const Vec3& euler) {
    cam->object()->SetPosition(position);
    cam->object()->SetEulerAngles(euler);
  }
};

TEST_F(CameraFixture, PointsLandWhereTheViewDirectionSays) {
  const float t30 = std::tan(30.0f * kDegToRad);
  const float s15 = std::sin(15.0f * kDegToRad), c15 = std::cos(15.0f * kDegToRad);
  struct Case {
    const char* what;
    Vec3 position, euler, point;
    float aspect;
    Vec3 viewport;  // expected x, y and view depth
  };
  const Case cases[] = {
      {"straight ahead is the centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, 1.5f, {0.5f, 0.5f, 10}},
      {"moved camera, straight ahead", {2, 3, -5}, {0, 0, 0}, {2, 3, 5}, 1.5f, {0.5f, 0.5f, 10}},
      {"top edge at half the vertical field of view", {0, 0, 0}, {0, 0, 0}, {0, 10 * t30, 10}, 2.0f, {0.5f, 1.0f, 10}},
      {"right edge at aspect times that", {0, 0, 0}, {0, 0, 0}, {20 * t30, 0, 10}, 2.0f, {1.0f, 0.5f, 10}},
      {"+x is on the right", {0, 0, 0}, {0, 0, 0}, {1, 0, 10}, 1.0f, {0.5f + 0.5f / (10 * t30), 0.5f, 10}},
      {"yaw +90 looks along +x", {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, 1.0f, {0.5f, 0.5f, 10}},
      {"after yaw +90, -z is on the right", {0, 0, 0}, {0, 90, 0}, {10, 0, -1}, 1.0f, {0.5f + 0.5f / (10 * t30), 0.5f, 10}},
      {"pitch +15 looks down", {0, 0, 0}, {15, 0, 0}, {0, -10 * s15, 10 * c15}, 1.0f, {0.5f, 0.5f, 10}},
      {"behind the camera has negative depth", {0, 0, 0}, {0, 0, 0}, {0, 0, -4}, 1.0f, {0.5f, 0.5f, -4}},
  };
  for (const Case& c : cases) {
    Pose(c.position, c.euler);
    Vec3 v = cam->WorldToViewport(c.point, c.aspect);
    EXPECT_NEAR(v.x, c.viewport.x, TOL) << c.what;
    EXPECT_NEAR(v.y, c.viewport.y, TOL) << c.what;
    EXPECT_NEAR(v.z, c.viewport.z, TOL) << c.what;
  }

  // Looking down, the level horizon straight ahead sits above the centre.
  Pose({0, 0, 0}, {15, 0, 0});
  EXPECT_GT(cam->WorldToViewport({0, 0, 10}, 1.0f).y, 0.5f);
}

TEST_F(CameraFixture, ScreenPixelsAndDepthRange) {
  Pose({0, 1, 0}, {0, 0, 0});
  Vec3 s = cam->WorldToScreen({0, 1, 7}, 1080, 1920);
  EXPECT_NEAR(s.x, 540.0f, 1e-2f);
  EXPECT_NEAR(s.y, 960.0f, 1e-2f);
  EXPECT_NEAR(s.z, 7.0f, TOL);

  // Field of view changes the picture: widening it draws an off-centre point nearer the centre.
  float narrow = cam->WorldToViewport({1, 1, 10}, 1.0f).x;
  cam->fieldOfView = 70.0f;
  float wide = cam->WorldToViewport({1, 1, 10}, 1.0f).x;
  EXPECT_LT(wide, narrow);

  // Depth runs from -1 at the near plane to +1 at the far plane.
  cam->nearClipPlane = 0.5f;
  cam->farClipPlane = 100.0f;
  Mat4 vp = cam->ViewProjectionMatrix(1.0f);
  Vec4 n = vp * Vec4(0, 1, 0.5f, 1), f = vp * Vec4(0, 1, 100.0f, 1);
  EXPECT_NEAR(n.z / n.w, -1.0f, 1e-3f);
  EXPECT_NEAR(f.z / f.w, 1.0f, 1e-3f);
}

// The chase view: the camera 9 behind and 2 above the character's middle, looking along +z.
TEST(ViewFade, WhatIsInTheWayOrAtTheLensFadesAndNothingElse) {
  const Vec3 camera{0.0f, 2.5f, -9.0f}, subject{0.0f, 0.5f, 0.0f};
  const float nearPlane = 0.3f;
  auto box = [&](Vec3 centre, Vec3 size) {
    return ViewFade::Opacity(Vec3(-0.5f), Vec3(0.5f), glm::translate(Mat4(1.0f), centre) * glm::scale(Mat4(1.0f), size),
                             camera, nearPlane, subject);
  };
  struct Case {
    const char* what;
    Vec3 centre, size;
    float least, most;
  };
  const Case cases[] = {
      // A thin wall across the view halfway back, as a passed wall is while the camera closes in.
      {"a wall between camera and character", {0.0f, 1.5f, -4.5f}, {3.0f, 3.0f, 0.2f}, 0.0f, ViewFade::IN_THE_WAY + 1e-3f},
      {"one thin cube on the line of sight", {0.0f, 1.6f, -5.0f}, {0.2f, 0.2f, 0.2f}, 0.0f, ViewFade::IN_THE_WAY + 1e-3f},
      {"the wall ahead of the character", {0.0f, 1.5f, 4.0f}, {3.0f, 3.0f, 0.2f}, 1.0f, 1.0f},
      {"the track under the view", {0.0f, -0.5f, -5.0f}, {3.0f, 1.0f, 20.0f}, 1.0f, 1.0f},
      {"a cube off to the side", {4.0f, 1.5f, -5.0f}, {0.2f, 0.2f, 0.2f}, 1.0f, 1.0f},
      // Beside the lens but off the line of sight: fades with its distance from the near plane.
      {"a cube at the near plane", {0.4f, 2.5f, -9.0f}, {0.2f, 0.2f, 0.2f}, 0.0f, 0.05f},
      {"a cube 1 unit from the lens", {1.4f, 2.5f, -9.0f}, {0.2f, 0.2f, 0.2f}, 0.0f, 0.9f},
      {"a cube 3 units from the lens", {3.4f, 2.5f, -9.0f}, {0.2f, 0.2f, 0.2f}, 1.0f, 1.0f},
      // The whole of a wall the camera closes in on, not only where the line of sight crosses it.
      {"a wall's corner near the camera", {-1.3f, 2.6f, -7.5f}, {0.2f, 0.2f, 0.2f}, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    float o = box(c.centre, c.size);
    EXPECT_GE(o, c.least) << c.what;
    EXPECT_LE(o, c.most) << c.what;
  }
  // Smooth: a cube drifting towards the lens fades a little at a time, never in a jump.
  float last = 1.0f;
  for (float x = 3.5f; x >= 1.2f; x -= 0.05f) {
    float o = box({x, 2.5f, -9.0f}, Vec3(0.2f));
    EXPECT_LE(o, last + 1e-6f);
    EXPECT_LT(last - o, 0.15f) << "at " << x;
    last = o;
  }
}

TEST(CameraLookup, TaggedCameraWinsThenLowestDepth) {
  World w;
  EXPECT_EQ(Camera::FindMain(w), nullptr);
  auto* a = w.CreateObject("a")->AddComponent<Camera>();
  a->depth = 5;
  auto* b = w.CreateObject("b")->AddComponent<Camera>();
  b->depth = -1;
  EXPECT_EQ(Camera::FindMain(w), b);
  a->object()->tag = "MainCamera";
  EXPECT_EQ(Camera::FindMain(w), a);
  a->object()->SetActive(false);
  EXPECT_EQ(Camera::FindMain(w), b);

  SceneObject* sun = w.CreateObject("sun");
  sun->SetEulerAngles({90, 0, 0});
  Light* light = sun->AddComponent<Light>();
  EXPECT_EQ(Light::FindSun(w), light);
  EXPECT_NEAR(light->direction().y, -1.0f, TOL) << "pitched 90 down, the sun shines straight down";
}

// ---- meshes --------------------------------------------------------------------------------

// A ball of radius 0.5 from its poles (v) and round its axis (u, one way or the other).
std::function<Vec3(float, float)> ParametricBall(float way) {
  return [way](float u, float v) {
    const float a = way * 6.2831853f * u, b = 3.14159265f * v;
    return 0.5f * Vec3(std::sin(b) * std::cos(a), -std::cos(b), std::sin(b) * std::sin(a));
  };
}

TEST(ProceduralMeshes, ClosedShapesAreValidFaceOutwardAndFillTheirSize) {
  struct Case {
    const char* what;
    std::function<MeshPtr()> make;
    Vec3 extent;  // expected bounds max (min is its negative, except where noted)
  };
  const Case cases[] = {
      {"box", [] { return Mesh::Box({1, 2, 3}); }, {0.5f, 1, 1.5f}},
      {"rounded box", [] { return Mesh::RoundedBox({1, 2, 3}, 0.3f, 4); }, {0.5f, 1, 1.5f}},
      {"rounded box, radius too big", [] { return Mesh::RoundedBox({1, 1, 1}, 5.0f, 3); }, {0.5f, 0.5f, 0.5f}},
      {"sphere", [] { return Mesh::Sphere(0.5f, 16, 12); }, {0.5f, 0.5f, 0.5f}},
      {"cylinder", [] { return Mesh::Cylinder(0.5f, 2.0f, 12); }, {0.5f, 1, 0.5f}},
      {"octahedron gem", [] { return Mesh::Gem(0.5f, 0.5f, 0.5f, 0.0f, 4); }, {0.5f, 0.5f, 0.5f}},
      {"cut gem", [] { return Mesh::Gem(0.5f, 0.25f, 0.5f, 0.5f, 8); }, {0.5f, 0.25f, 0.5f}},
      // Not convex, but every face looks away from its middle: a tip up, the rest round it.
      {"star", [] { return Mesh::Star(0.5f, 0.22f, 0.1f, 5); }, {0.5f * std::cos(0.1f * 3.14159265f), 0.5f, 0.05f}},
      // A surface from its parameters faces out whichever way round they run.
      {"parametric ball", [] { return Mesh::Parametric(ParametricBall(1.0f), 16, 10); }, {0.5f, 0.5f, 0.5f}},
      {"parametric ball, run the other way", [] { return Mesh::Parametric(ParametricBall(-1.0f), 16, 10); },
       {0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    MeshPtr m = c.make();
    ASSERT_TRUE(m->IsValid()) << c.what;
    ASSERT_GT(m->triangleCount(), 0u) << c.what;
    EXPECT_NEAR(m->boundsMax().x, c.extent.x, 1e-3f) << c.what;
    EXPECT_NEAR(m->boundsMax().y, c.extent.y, 1e-3f) << c.what;
    EXPECT_NEAR(m->boundsMax().z, c.extent.z, 1e-3f) << c.what;
    double area = 0.0;
    for (size_t t = 0; t < m->triangleCount(); ++t) {
      uint32_t i0 = m->indices[3 * t], i1 = m->indices[3 * t + 1], i2 = m->indices[3 * t + 2];
      const Vec3 &a = m->positions[i0], &b = m->positions[i1], &d = m->positions[i2];
      Vec3 face = glm::cross(b - a, d - a);
      float len = glm::length(face);
      area += 0.5 * len;
      if (len < 1e-7f) continue;  // the poles of a sphere have zero-area slivers
      face /= len;
      Vec3 centre = (a + b + d) / 3.0f;
      // Shapes centred on the origin and convex: the winding's normal points away from it.
      EXPECT_GT(glm::dot(face, centre), 0.0f) << c.what << " triangle " << t;
      EXPECT_GT(glm::dot(face, m->normals[i0] + m->normals[i1] + m->normals[i2]), 0.0f) << c.what << " triangle " << t;
    }
    EXPECT_GT(area, 0.0) << c.what;
  }
  // Rounded corners pull the surface in: no vertex of a rounded cube reaches a box corner.
  MeshPtr soft = Mesh::RoundedBox({1, 1, 1}, 0.25f, 4);
  for (const Vec3& p : soft->positions) EXPECT_LT(glm::length(p), std::sqrt(0.75f) - 0.05f);
}

// Every triangle winds the way its vertices' normals point.
void ExpectWindingFollowsNormals(const Mesh& m, const char* what) {
  for (size_t t = 0; t < m.triangleCount(); ++t) {
    uint32_t i0 = m.indices[3 * t], i1 = m.indices[3 * t + 1], i2 = m.indices[3 * t + 2];
    Vec3 face = glm::cross(m.positions[i1] - m.positions[i0], m.positions[i2] - m.positions[i0]);
    if (glm::length(face) < 1e-7f) continue;
    EXPECT_GT(glm::dot(face, m.normals[i0] + m.normals[i1] + m.normals[i2]), 0.0f) << what << " triangle " << t;
  }
}

TEST(ProceduralMeshes, RingsAndMergedPartsFaceOutward) {
  // A ring's inner side faces its axis: each normal points away from the tube's middle line.
  MeshPtr ring = Mesh::Torus(0.4f, 0.1f, 360.0f, 16, 8);
  ASSERT_TRUE(ring->IsValid());
  ExpectWindingFollowsNormals(*ring, "ring");
  for (size_t i = 0; i < ring->vertexCount(); ++i) {
    const Vec3& p = ring->positions[i];
    const Vec3 middle = 0.4f * glm::normalize(Vec3(p.x, 0.0f, p.z));
    EXPECT_NEAR(glm::length(p - middle), 0.1f, 1e-4f);
    EXPECT_GT(glm::dot(ring->normals[i], p - middle), 0.099f);
  }
  EXPECT_NEAR(ring->boundsMax().x, 0.5f, 1e-3f);
  EXPECT_NEAR(ring->boundsMax().y, 0.1f, 1e-3f);
  // Half a ring: from +x round by +z to -x, nothing on the -z side.
  MeshPtr half = Mesh::Torus(0.4f, 0.1f, 180.0f, 12, 6);
  ExpectWindingFollowsNormals(*half, "half ring");
  EXPECT_GT(half->boundsMin().z, -1e-3f);
  EXPECT_NEAR(half->boundsMin().x, -0.5f, 1e-3f);

  // Merged parts keep facing out, a mirrored one too.
  MeshPtr ball = Mesh::Sphere(0.5f, 12, 8);
  MeshPtr merged = Mesh::Merge({{ball.get(), glm::translate(Mat4(1.0f), Vec3(2.0f, 0.0f, 0.0f))},
                                {ball.get(), glm::translate(Mat4(1.0f), Vec3(-2.0f, 0.0f, 0.0f)) *
                                                 glm::scale(Mat4(1.0f), Vec3(-1.0f, 2.0f, 1.0f))}});
  ASSERT_TRUE(merged->IsValid());
  EXPECT_EQ(merged->vertexCount(), 2 * ball->vertexCount());
  EXPECT_EQ(merged->triangleCount(), 2 * ball->triangleCount());
  EXPECT_NEAR(merged->boundsMin().x, -2.5f, 1e-3f);
  EXPECT_NEAR(merged->boundsMax().x, 2.5f, 1e-3f);
  EXPECT_NEAR(merged->boundsMax().y, 1.0f, 1e-3f);
  ExpectWindingFollowsNormals(*merged, "merged");
  for (size_t i = 0; i < merged->vertexCount(); ++i) {
    const Vec3& p = merged->positions[i];
    const Vec3 centre(p.x > 0.0f ? 2.0f : -2.0f, 0.0f, 0.0f);
    if (glm::length(p - centre) > 1e-3f) { EXPECT_GT(glm::dot(merged->normals[i], p - centre), 0.0f) << i; }
  }
}

TEST(ProceduralMeshes, FlatPiecesFaceTheirWay) {
  struct Case {
    const char* what;
    MeshPtr mesh;
    Vec3 facing;
  };
  const Case cases[] = {
      {"plane faces up", Mesh::Plane(4, 2, 3), {0, 1, 0}},
      {"disc faces up", Mesh::Disc(0.5f, 16), {0, 1, 0}},
      {"quad faces the camera", Mesh::Quad(2, 1), {0, 0, -1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.mesh->IsValid()) << c.what;
    for (size_t t = 0; t < c.mesh->triangleCount(); ++t) {
      const Vec3& a = c.mesh->positions[c.mesh->indices[3 * t]];
      const Vec3& b = c.mesh->positions[c.mesh->indices[3 * t + 1]];
      const Vec3& d = c.mesh->positions[c.mesh->indices[3 * t + 2]];
      EXPECT_GT(glm::dot(glm::cross(b - a, d - a), c.facing), 0.0f) << c.what;
    }
  }
  MeshPtr plane = Mesh::Plane(4, 2, 3);
  EXPECT_EQ(plane->vertexCount(), 16u);
  EXPECT_NEAR(plane->boundsMin().x, -2.0f, TOL);
  EXPECT_NEAR(plane->boundsMax().z, 1.0f, TOL);
}

}  // namespace

// ---- the frame budget ----------------------------------------------------------------------

namespace {

// Feeds windows of frames, each frame as long as frameTime(scale) says for the scale in effect.
template <class Cost>
void RunWindows(RenderScale& budget, int windows, Cost frameTime) {
  for (int i = 0; i < windows * RenderScale::WINDOW; ++i) budget.AddFrame(frameTime(budget.scale()));
}

}  // namespace

TEST(FrameBudget, LongFramesLowerTheScaleNeverBelowHalfAndRoomRaisesItBack) {
  const float budgetTime = 1.0f / 60.0f;
  RenderScale budget(budgetTime);
  EXPECT_EQ(budget.scale(), 1.0f);
  EXPECT_TRUE(budget.msaa());

  // Frames twice too long at full resolution: the cost goes with the pixels, so about 0.7 fits.
  auto twiceTooLong = [&](float scale) { return 2.0f * budgetTime * scale * scale; };
  RunWindows(budget, 1, twiceTooLong);
  EXPECT_LT(budget.scale(), 0.75f) << "one long window is enough to act";
  EXPECT_GE(budget.scale(), 0.65f) << "not further than the pixels must shrink";
  EXPECT_FALSE(budget.msaa()) << "no multisampling below its scale";
  RunWindows(budget, 20, twiceTooLong);
  EXPECT_LE(twiceTooLong(budget.scale()), budgetTime * RenderScale::LONG) << "settled where frames fit";
  EXPECT_GE(budget.scale(), 0.6f) << "and not lower than needed";

  // Four times too slow: down to half, never below.
  RunWindows(budget, 10, [&](float scale) { return 4.4f * budgetTime * scale * scale; });
  EXPECT_EQ(budget.scale(), RenderScale::MIN_SCALE);

  // A hitch or two in a window does not count, nor does the long gap of an app coming back.
  RenderScale steady(budgetTime);
  for (int i = 0; i < 5 * RenderScale::WINDOW; ++i) steady.AddFrame(i % 10 == 0 ? 0.1f : budgetTime);
  for (int i = 0; i < 50; ++i) steady.AddFrame(30.0f);
  EXPECT_EQ(steady.scale(), 1.0f);
  EXPECT_EQ(steady.changes(), 0);

  // Plenty of room: straight back up.
  RunWindows(budget, 3, [&](float scale) { return 0.2f * budgetTime * scale * scale; });
  EXPECT_EQ(budget.scale(), 1.0f);
  EXPECT_TRUE(budget.msaa());
}

TEST(FrameBudget, WhereFewerPixelsAreNoFasterItGoesBackToFullResolutionAndStays) {
  RenderScale budget(1.0f / 60.0f);
  auto slowWhatever = [](float) { return 0.05f; };
  RunWindows(budget, 1, slowWhatever);
  EXPECT_LT(budget.scale(), 1.0f) << "long frames: it tries fewer pixels";
  RunWindows(budget, 1, slowWhatever);
  EXPECT_EQ(budget.scale(), RenderScale::MIN_SCALE) << "still long: down to half";
  RunWindows(budget, 1, slowWhatever);
  EXPECT_EQ(budget.scale(), RenderScale::MIN_SCALE) << "one window proves nothing";
  RunWindows(budget, 1, slowWhatever);
  EXPECT_EQ(budget.scale(), 1.0f) << "no faster even at half: back to full resolution";
  const int changes = budget.changes();
  RunWindows(budget, RenderScale::LONGEST_WAIT, slowWhatever);
  EXPECT_EQ(budget.scale(), 1.0f);
  EXPECT_EQ(budget.changes(), changes) << "and held there";
  RunWindows(budget, 1, slowWhatever);
  EXPECT_LT(budget.scale(), 1.0f) << "after the wait it tries again";
}

TEST(FrameBudget, FramesCappedByTheDisplayTryOneStepUpAndBackOffWhenItDoesNotFit) {
  // A 60 Hz display: a frame that fits takes one refresh, one that does not takes two.
  const float refresh = 1.0f / 60.0f;
  const float fitsUpTo = 0.8f;  // the scale at which the work just fills a refresh
  auto vsynced = [&](float scale) { return scale <= fitsUpTo + 1e-4f ? refresh : 2.0f * refresh; };
  RenderScale budget(refresh);
  RunWindows(budget, 1, vsynced);
  EXPECT_LE(budget.scale(), fitsUpTo);

  // Over a long run it keeps trying the step above, less and less often, and sits below it.
  int above = 0;
  const int frames = 400 * RenderScale::WINDOW;
  for (int i = 0; i < frames; ++i) {
    above += budget.scale() > fitsUpTo + 1e-4f ? 1 : 0;
    budget.AddFrame(vsynced(budget.scale()));
  }
  EXPECT_NEAR(budget.scale(), fitsUpTo, RenderScale::STEP + 1e-4f);
  EXPECT_GT(above, 0) << "it did try";
  EXPECT_LT(above, frames / 20) << "but backed off: long frames were rare";
  const int changes = budget.changes();
  RunWindows(budget, 2 * RenderScale::LONGEST_WAIT + 4, vsynced);
  EXPECT_LE(budget.changes() - changes, 4) << "the longest wait holds";
}
