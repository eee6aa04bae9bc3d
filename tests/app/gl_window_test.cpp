// The window, the renderer and the pointer, end to end on a real OpenGL ES context. Without a
// display the tests start a private Xvfb, so they run the same on a desktop and in CI (where
// Mesa's software renderer draws). A test is skipped only when no display can be had at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <GLES3/gl3.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "app/PlayCommand.h"
#include "app/SaveInUseNotice.h"
#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderScale.h"
#include "platform/render/Texture.h"
#include "platform/render/gl/GlIcons.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/VirtualDisplay.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/storage/sqlite/SqliteStores.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIInput.h"
#include "level/LevelController.h"
#include "level/SharedNumbers.h"
#include "runners/HitEffects.h"
#include "runners/PlayerController.h"
#include "scene/Game.h"
#include "scene/ShopScene.h"
#include "screens/UIController.h"
#include "shop/ShopController.h"
#include "shop/SkinPreview.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 540, H = 960;

VirtualDisplay& Display() {
  static VirtualDisplay display;
  return display;
}

#define REQUIRE_DISPLAY()                                             \
  do {                                                                \
    std::string why;                                                  \
    if (!Display().Ensure(why)) GTEST_SKIP() << "no display: " << why; \
  } while (0)

struct Rgb {
  int r, g, b;
};

// A picture read back from the renderer: RGBA bytes, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // x from the left, y from the top.
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

Rgb Bytes(const Color& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("squish-gl-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

PlaySession OpenHidden(int width = W, int height = H) {
  PlayOptions options;
  options.width = width;
  options.height = height;
  options.visible = false;
  options.vsync = false;
  options.quietLog = true;
  PlaySession session;
  std::string error;
  SessionStatus status = OpenPlaySession(options, session, error);
  EXPECT_EQ(status, SessionStatus::OK) << error;
  return session;
}

Picture Render(PlaySession& session, int width = W, int height = H) {
  Picture p;
  p.width = width;
  p.height = height;
  std::string error;
  EXPECT_TRUE(RenderOffscreen(session, width, height, p.rgba, error)) << error;
  return p;
}

bool HasMeshes(SceneObject* root) {
  std::vector<MeshRenderer*> found;
  root->GetComponentsInChildren(found, false);
  return !found.empty();
}

// Until the level builder places the real blocks, a stand-in track of the first blocks on the
// shared platform materials, laid along +z from the start.
void EnsureTrack(Game& game) {
  if (HasMeshes(game.refs().levelContainer)) return;
  GameController& g = *game.refs().game;
  MeshPtr body = Mesh::Box({3.0f, 1.0f, 10.0f});
  MeshPtr surface = Mesh::Box({3.0f, 0.1f, 10.0f});
  for (int k = 0; k < 4; ++k) {
    SceneObject* block = game.world().CreateObject("block", game.refs().levelContainer);
    block->SetLocalPosition({0.0f, 0.0f, 10.0f * float(k) + 5.0f});
    SceneObject* b = game.world().CreateObject("body", block);
    b->SetLocalPosition({0.0f, -0.55f, 0.0f});
    b->AddComponent<MeshRenderer>(body, g.platformBody);
    SceneObject* s = game.world().CreateObject("surface", block);
    s->SetLocalPosition({0.0f, -0.05f, 0.0f});
    s->AddComponent<MeshRenderer>(surface, g.platformSurface);
  }
}

// Counts the drags and clicks that reach it.
struct DragRecorder : Component, DragHandler {
  std::vector<std::string> events;
  Vec2 total{0.0f};
  Vec2 pressPosition{-1.0f};
  // The move that begins a drag also sends the first OnDrag with the same movement.
  void OnBeginDrag(const PointerEvent& e) override {
    events.push_back("begin");
    pressPosition = e.pressPosition;
  }
  void OnDrag(const PointerEvent& e) override {
    events.push_back("drag");
    total += e.delta;
  }
  void OnEndDrag(const PointerEvent& e) override {
    events.push_back("end");
    total += e.delta;
  }
};

// A canvas over everything else, for UI checks.
SceneObject* TopCanvas(World& world) {
  SceneObject* root = world.CreateObject("Test Canvas");
  root->AddComponent<Canvas>()->sortOrder = 1000;
  return root;
}

SceneObject* Element(World& world, SceneObject* parent, Vec2 position, Vec2 size) {
  SceneObject* o = world.CreateObject("element", parent);
  o->AddComponent<RectTransform>(size);
  o->SetLocalPosition({position.x, position.y, 0.0f});
  return o;
}

}  // namespace

TEST(GlWindowTest, ScreenshotOfFirstLevelShowsThemeBackgroundAndTrackAhead) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  FrameLoop loop;
  loop.maxFrames = 30;
  loop.fixedDelta = Time::HEADLESS_FRAME;
  loop.render = false;
  ASSERT_EQ(RunFrames(session, loop), 30);
  Game& game = *session.game;
  EnsureTrack(game);
  // The screens on top are not what this looks at.
  std::vector<Canvas*> canvases;
  Canvas::CollectActive(game.world(), canvases);
  for (Canvas* c : canvases)
    if (!c->behindScene) c->SetEnabled(false);
  // Nor is the world's scenery in front of the sky.
  for (const char* name : {"World Scenery", "Far Hills", "Near Hills", "World Sky"})
    if (SceneObject* o = game.world().Find(name)) o->SetActive(false);
  Picture shot = Render(session);

  ASSERT_NE(GameController::instance, nullptr);
  // The first world's sky tinted by the level's theme, as the background's texture holds it.
  const Texture& sky = *game.refs().background->backgroundTexture;
  ASSERT_EQ(sky.height, 9);
  Rgb bottom = Bytes(sky.GetPixel(0, 0)), top = Bytes(sky.GetPixel(0, 8));
  ASSERT_GT(Distance(bottom, top), 8) << "the first sky's gradient must show a direction";
  // Nine texels stretched over the height with bilinear filtering: solid for half a texel at
  // each end, linear between the texel centres.
  auto expected = [&](int row) {
    float share = (float(H - row) - 0.5f) / float(H);  // from the bottom
    float t = std::clamp(share * 9.0f - 0.5f, 0.0f, 8.0f);
    int below = std::min(int(t), 7);
    return Bytes(Lerp(sky.GetPixel(0, below), sky.GetPixel(0, below + 1), t - float(below)));
  };
  EXPECT_LE(Distance(shot.At(0, 0), top), 2);
  EXPECT_LE(Distance(shot.At(W - 1, 0), top), 2);
  EXPECT_LE(Distance(shot.At(0, H - 1), bottom), 2);
  EXPECT_LE(Distance(shot.At(W - 1, H - 1), bottom), 2);
  // The outer columns show the gradient wherever the track does not cross them.
  for (int x : {0, W - 1}) {
    int matching = 0;
    for (int y = 0; y < H; ++y) matching += Distance(shot.At(x, y), expected(y)) <= 3 ? 1 : 0;
    EXPECT_GT(matching, H / 2) << "column " << x;
  }

  // The track just ahead of the character covers the background where the camera sees it.
  Camera* camera = Camera::FindMain(game.world());
  ASSERT_NE(camera, nullptr);
  Vec3 ahead = game.refs().player->object()->position() + Vec3(0.0f, 0.0f, 2.5f);
  Vec3 screen = camera->WorldToScreen(ahead, float(W), float(H));
  ASSERT_GT(screen.z, 0.0f) << "the track ahead is behind the camera";
  ASSERT_TRUE(screen.x > 0 && screen.x < W && screen.y > 0 && screen.y < H) << screen.x << ", " << screen.y;
  int px = int(screen.x), py = H - 1 - int(screen.y);
  EXPECT_GT(Distance(shot.At(px, py), expected(py)), 12) << "no track at " << px << ", " << py;

  // A see-through backdrop is still blended over the camera's clear colour.
  TexturePtr texture = game.refs().background->backgroundTexture;
  ASSERT_TRUE(texture);
  for (Color& c : texture->pixels) c.a = 0.5f;
  texture->Apply();
  Picture blended = Render(session);
  Rgb clear = Bytes(camera->backgroundColor);
  Rgb half{(clear.r + top.r) / 2, (clear.g + top.g) / 2, (clear.b + top.b) / 2};
  EXPECT_LE(Distance(blended.At(0, 0), half), 3);
}

TEST(GlWindowTest, InstancedDrawCallsDoNotGrowWithTheNumberOfCubes) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden(270, 480);
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(2);
  MeshPtr cube = Mesh::Box(Vec3(0.2f));
  MaterialPtr wall = GameController::instance->obstacleBody;
  // Walls of cubes straight ahead of the camera.
  Camera* camera = Camera::FindMain(world);
  ASSERT_NE(camera, nullptr);
  SceneObject& view = *camera->object();
  auto addCubes = [&](int count, float z) {
    SceneObject* holder = world.CreateObject("cubes");
    for (int i = 0; i < count; ++i) {
      SceneObject* c = world.CreateObject("cube", holder);
      c->SetPosition(view.TransformPoint({float(i % 15) * 0.2f - 1.4f, float(i / 15 % 15) * 0.2f - 1.4f, z + float(i / 225)}));
      c->AddComponent<MeshRenderer>(cube, wall);
    }
  };
  addCubes(225, 8.0f);
  Render(session, 270, 480);
  GlRenderStats few = session.renderer->stats();
  addCubes(2000, 10.0f);
  const Picture inParts = Render(session, 270, 480);
  GlRenderStats many = session.renderer->stats();
  EXPECT_EQ(many.drawCalls, few.drawCalls);
  EXPECT_GE(many.meshInstances, few.meshInstances + 2000);
  EXPECT_GE(many.triangles, few.triangles + 2000 * 12);

  // Mesa's software renderer takes a big lit pass in parts (between its draws), which it fills
  // while the rest is set up; the picture is the same as from the pass handed over whole.
  const std::string gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (gpu.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "not drawn by llvmpipe: " << gpu;
  EXPECT_GE(many.litPassSplits, 1) << "24,000 triangles and more, in parts of " << session.renderer->passPart();
  session.renderer->SetPassPart(0);
  const Picture whole = Render(session, 270, 480);
  EXPECT_EQ(session.renderer->stats().litPassSplits, 0);
  EXPECT_TRUE(whole.rgba == inParts.rgba);
}

// A wall of separate cubes between the camera and the character fades as a whole: its corner,
// far off the line of sight, goes with the middle, and the view behind it shows as without it.
TEST(GlWindowTest, AWallOfCubesInTheWayFadesWhole) {
  REQUIRE_DISPLAY();
  constexpr int w = 270, h = 480;
  PlaySession session = OpenHidden(w, h);
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(2);
  std::vector<Canvas*> canvases;
  Canvas::CollectActive(world, canvases);
  for (Canvas* c : canvases) c->SetEnabled(false);
  Camera* camera = Camera::FindMain(world);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->placedRelativeTo, nullptr);
  SceneObject& view = *camera->object();
  const float between = 0.5f * glm::distance(view.position(), camera->placedRelativeTo->position());
  const Picture clear = Render(session, w, h);

  MeshPtr cube = Mesh::Box(Vec3(0.2f));
  SceneObject* wall = world.CreateObject("wall");
  std::vector<MeshRenderer*> cells;
  for (int i = 0; i < 15; ++i)
    for (int j = 0; j < 15; ++j) {
      SceneObject* c = world.CreateObject("cell", wall);
      c->SetPosition(view.TransformPoint({float(i) * 0.2f - 1.4f, float(j) * 0.2f - 1.4f, between}));
      cells.push_back(c->AddComponent<MeshRenderer>(cube, GameController::instance->obstacleBody));
    }
  const Vec3 corner = camera->WorldToScreen(view.TransformPoint({-1.4f, 1.4f, between}), float(w), float(h));
  ASSERT_TRUE(corner.x > 0 && corner.x < w && corner.y > 0 && corner.y < h);
  const int x = int(corner.x), y = h - 1 - int(corner.y);

  const Picture alone = Render(session, w, h);
  EXPECT_GT(Distance(alone.At(x, y), clear.At(x, y)), 20) << "each cube on its own: the corner stays";
  for (MeshRenderer* r : cells) r->fadeGroup = wall;
  const Picture together = Render(session, w, h);
  EXPECT_LE(Distance(together.At(x, y), clear.At(x, y)), 3) << "one wall: the corner goes with the middle";
}

// A shake moves the picture the camera draws, and only while it lasts: with the shake gone the
// frame is the same as before it, to the byte; the window's option reaches the game's flag.
TEST(GlWindowTest, AShakeMovesOnlyThePictureAndTheReducedMotionOptionReachesTheGame) {
  REQUIRE_DISPLAY();
  constexpr int w = 270, h = 480;
  PlaySession session = OpenHidden(w, h);
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(2);
  Camera* camera = Camera::FindMain(world);
  ASSERT_NE(camera, nullptr);
  const Picture still = Render(session, w, h);
  camera->viewShake = Vec3(0.3f, 0.2f, 0.0f);
  const Picture shaken = Render(session, w, h);
  int moved = 0;
  for (int y = h / 4; y < h; y += 4)
    for (int x = 0; x < w; x += 4) moved += Distance(still.At(x, y), shaken.At(x, y)) > 12 ? 1 : 0;
  EXPECT_GT(moved, 40) << "the scene moved on the screen";
  camera->viewShake = Vec3(0.0f);
  EXPECT_EQ(Render(session, w, h).rgba, still.rgba);
  EXPECT_FALSE(GameController::instance->reducedMotion) << "off unless asked for";

  PlayOptions options;
  options.width = w;
  options.height = h;
  options.visible = false;
  options.vsync = false;
  options.quietLog = true;
  options.reducedMotion = true;
  PlaySession reduced;
  std::string error;
  CloseSession(session);
  ASSERT_EQ(OpenPlaySession(options, reduced, error), SessionStatus::OK) << error;
  EXPECT_TRUE(reduced.game->refs().game->reducedMotion);
}

// Every drawn effect at once (a smash's flash and bursts, turbo's start and streaks, a catch, a gem
// on its way to the counter) costs a few draws at most: the frame stays within its budget.
TEST(GlWindowTest, EveryEffectAtOnceStaysWithinTheFrameBudget) {
  REQUIRE_DISPLAY();
  constexpr int w = 270, h = 480;
  PlaySession session = OpenHidden(w, h);
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(2);
  GameController& g = *GameController::instance;
  g.StartGame();
  world.StepFrames(60);
  Render(session, w, h);
  const GlRenderStats calm = session.renderer->stats();

  auto* effects = world.Find("Hit Effects")->GetComponent<HitEffects>();
  ASSERT_NE(effects, nullptr);
  LevelController& level = *session.game->refs().level;
  SceneObject* wall = nullptr;
  if (SceneObject* holder = level.GetObstacleContainer(level.nextObstacleBlockIndex))
    for (SceneObject* o : holder->children())
      if (o->activeSelf() && o->tag == "Obstacle") wall = o;
  ASSERT_NE(wall, nullptr);
  g.turboLevel = FULL_TURBO;
  effects->WallSmashed(wall);
  effects->WallPassed(wall);
  effects->BaitCaught();
  effects->GemCaught(wall);
  world.StepFrames(2);
  Render(session, w, h);
  const GlRenderStats busy = session.renderer->stats();
  EXPECT_GT(effects->flashingCount(), 0);
  EXPECT_GT(busy.particles, calm.particles);
  EXPECT_LE(busy.drawCalls, 60);
  EXPECT_LE(busy.drawCalls, calm.drawCalls + 4) << "shared systems, one flash material, one UI stream";
  EXPECT_EQ(busy.uiDrawCalls, calm.uiDrawCalls);
}

TEST(GlWindowTest, PointerDragAndClickReachTheUiThroughTheWindow) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  SceneObject* canvas = TopCanvas(world);
  SceneObject* surface = Element(world, canvas, {0, 0}, {1080, 1920});
  surface->AddComponent<Image>()->color = Color::Clear();
  DragRecorder* recorder = surface->AddComponent<DragRecorder>();
  // A button in the top-left quarter: canvas units (-270, 480) are window pixels (135, 240).
  SceneObject* buttonObject = Element(world, canvas, {-270, 480}, {200, 200});
  buttonObject->AddComponent<Image>();
  int clicks = 0;
  buttonObject->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
  world.StepFrames(1);

  // Window coordinates count y down; an upward drag of 200 pixels in three moves.
  GlWindow& window = *session.window;
  window.DispatchCursorPos(300, 700);
  window.DispatchMouseButton(0, true);
  window.DispatchCursorPos(300, 650);
  window.DispatchCursorPos(310, 580);
  window.DispatchCursorPos(310, 500);
  window.DispatchMouseButton(0, false);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin", "drag", "drag", "drag", "end"}));
  EXPECT_FLOAT_EQ(recorder->total.x, 10.0f);
  EXPECT_FLOAT_EQ(recorder->total.y, 200.0f);  // up is positive
  EXPECT_EQ(recorder->pressPosition, Vec2(300.0f, float(H) - 700.0f));

  window.DispatchCursorPos(135, 240);
  window.DispatchMouseButton(0, true);
  window.DispatchMouseButton(0, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(recorder->events.size(), 5u) << "a click is no drag";
  // The right button is no pointer.
  window.DispatchMouseButton(1, true);
  window.DispatchMouseButton(1, false);
  EXPECT_EQ(clicks, 1);
}

TEST(GlWindowTest, ImagesFillTextAndIconsDrawWhereTheyShould) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(1);
  SceneObject* canvas = TopCanvas(world);
  const Color red{1, 0, 0, 1};
  // Four 400 x 400 squares; in window pixels each is 200 x 200.
  auto square = [&](Vec2 at, Image::FillMethod method, Image::FillOrigin origin, float amount) {
    Image* image = Element(world, canvas, at, {400, 400})->AddComponent<Image>();
    image->color = red;
    image->fillMethod = method;
    image->fillOrigin = origin;
    image->SetFillAmount(amount);
    return image;
  };
  square({-270, 480}, Image::FillMethod::HORIZONTAL, Image::FillOrigin::LEFT, 0.5f);
  square({270, 480}, Image::FillMethod::RADIAL_360, Image::FillOrigin::TOP, 0.25f);  // clockwise: top right
  Image* hidden = square({-270, -480}, Image::FillMethod::NONE, Image::FillOrigin::LEFT, 1.0f);
  hidden->object()->AddComponent<CanvasGroup>(0.0f);
  Image* unknown = square({270, -480}, Image::FillMethod::NONE, Image::FillOrigin::LEFT, 1.0f);
  unknown->picture = "no such picture";
  SceneObject* icon = Element(world, canvas, {0, 0}, {300, 300});
  icon->AddComponent<Image>("heart", red);
  // A raw image of two texels, black below white: bilinear filtering blends them in between.
  auto texture = std::make_shared<Texture>(1, 2);
  texture->SetPixel(0, 0, Color::Black());
  texture->SetPixel(0, 1, Color::White());
  texture->Apply();
  Element(world, canvas, {0, 850}, {200, 200})->AddComponent<RawImage>(texture);
  SceneObject* label = Element(world, canvas, {0, -400}, {800, 120});
  Text* text = label->AddComponent<Text>("SQUISH", 100.0f);
  text->color = red;
  Picture p = Render(session);

  auto isRed = [&](int x, int y) { return Distance(p.At(x, y), {255, 0, 0}) <= 3; };
  // Horizontal, half from the left: square from x 35..235, y 140..340 (from the top).
  EXPECT_TRUE(isRed(80, 240));
  EXPECT_FALSE(isRed(190, 240));
  // Radial quarter from the top, clockwise: the top-right quarter only.
  EXPECT_TRUE(isRed(440, 180));
  EXPECT_FALSE(isRed(340, 180));
  EXPECT_FALSE(isRed(440, 300));
  EXPECT_FALSE(isRed(340, 300));
  // The raw image spans y 5..105 at x 270: dark at the bottom, light at the top, grey between.
  EXPECT_LT(p.At(270, 100).r, 40);
  EXPECT_GT(p.At(270, 10).r, 215);
  EXPECT_NEAR(p.At(270, 55).r, 128, 16);
  EXPECT_EQ(p.At(270, 55).r, p.At(270, 55).b) << "untinted";
  // An opacity group at 0 and an unknown picture draw nothing.
  EXPECT_FALSE(isRed(135, 720));
  EXPECT_FALSE(isRed(405, 720));
  // The heart's middle is solid, its top centre is the notch between the lobes.
  EXPECT_TRUE(isRed(270, 490));
  EXPECT_FALSE(isRed(270, 412));
  // The label: some red inside its box (x 70..470, y 650..710), none around it.
  int inside = 0, outside = 0;
  for (int y = 600; y < 760; ++y)
    for (int x = 40; x < 500; ++x) {
      bool in = x >= 70 && x < 470 && y >= 650 && y < 710;
      if (isRed(x, y)) (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 1500);
  EXPECT_EQ(outside, 0);
}

TEST(GlWindowTest, PlayRunsUntilTheWindowClosesAndExitsZero) {
  REQUIRE_DISPLAY();
  fs::path data = TempDir("play");
  EXPECT_EQ(CommandPlay({"--frames", "5", "--size", "270x480", "--data", data.string()}), 0);
  EXPECT_TRUE(fs::exists(data / "progress.db")) << "play keeps progress in the data folder";

  // A close from outside the loop (the window's close button) ends RunFrames at once.
  PlaySession session = OpenHidden(270, 480);
  ASSERT_TRUE(session.game);
  FrameLoop loop;
  loop.onFrame = [](PlaySession& s, int frame) {
    if (frame == 3) s.window->SetShouldClose(true);
    return true;
  };
  EXPECT_EQ(RunFrames(session, loop), 3);
  fs::remove_all(data);
}

TEST(GlWindowTest, ScreenshotCommandWritesThePictureOrSaysWhyNot) {
  REQUIRE_DISPLAY();
  fs::path dir = TempDir("shot");
  std::string out = (dir / "frame.png").string();
  ASSERT_EQ(CommandScreenshot({"--out", out, "--frames", "3", "--size", "270x480"}), 0);
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(out.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 480);
  Rgb top{pixels[0], pixels[1], pixels[2]};
  size_t last = (size_t(h - 1) * size_t(w)) * 3;
  Rgb bottom{pixels[last], pixels[last + 1], pixels[last + 2]};
  EXPECT_GT(Distance(top, bottom), 8) << "the background gradient runs top to bottom";
  stbi_image_free(pixels);

  testing::internal::CaptureStderr();
  int code = CommandScreenshot({"--out", (dir / "missing" / "frame.png").string(), "--frames", "1"});
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("missing/frame.png"), std::string::npos) << said;
  fs::remove_all(dir);
}

// --animate writes an animated PNG: one picture per --every frames, each a whole frame that a
// plain PNG decoder reads, the chunks in sequence with their checksums right.
TEST(GlWindowTest, AnimatedScreenshotHoldsEveryPictureInSequence) {
  REQUIRE_DISPLAY();
  fs::path dir = TempDir("animated");
  std::string out = (dir / "run.png").string();
  ASSERT_EQ(CommandScreenshot({"--out", out, "--frames", "2", "--animate", "8", "--every", "4", "--size", "54x96"}), 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 8u);
  auto be32 = [&](size_t at) {
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
  };
  auto crc = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::vector<uint8_t> header;
  std::vector<std::vector<uint8_t>> frames;
  uint32_t declared = 0, nextSequence = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t size = be32(at);
    std::string type(file.begin() + long(at + 4), file.begin() + long(at + 8));
    ASSERT_LE(at + 12 + size, file.size());
    EXPECT_EQ(be32(at + 8 + size), crc(&file[at + 4], size + 4)) << type;
    const uint8_t* body = &file[at + 8];
    if (type == "IHDR") header.assign(body, body + size);
    if (type == "acTL") declared = be32(at + 8);
    if (type == "fcTL" || type == "fdAT") { EXPECT_EQ(be32(at + 8), nextSequence++) << type; }
    if (type == "fcTL") frames.emplace_back();
    if (type == "IDAT") frames.back().insert(frames.back().end(), body, body + size);
    if (type == "fdAT") frames.back().insert(frames.back().end(), body + 4, body + size);
    at += 12 + size;
  }
  EXPECT_EQ(declared, 3u) << "frames 0, 4 and 8";
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& data : frames) {
    // The frame's data as a plain PNG of its own.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& b) {
      for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(b.size() >> s));
      size_t start = png.size();
      png.insert(png.end(), type, type + 4);
      png.insert(png.end(), b.begin(), b.end());
      uint32_t c = crc(&png[start], png.size() - start);
      for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(c >> s));
    };
    chunk("IHDR", header);
    chunk("IDAT", data);
    chunk("IEND", {});
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 54);
    EXPECT_EQ(h, 96);
    stbi_image_free(pixels);
  }
  fs::remove_all(dir);
}

// A screenshot script without --data keeps its saves across a relaunch (in a folder of its own,
// gone afterwards), as "a new game over the same saved data" promises.
TEST(GlWindowTest, ScreenshotScriptRelaunchKeepsWhatTheFirstGameSaved) {
  REQUIRE_DISPLAY();
  fs::path dir = TempDir("relaunch");
  fs::path script = dir / "relaunch.jsonl";
  std::ofstream(script) << "{\"store\": {\"Level\": 3}}\n{\"relaunch\": true}\n{\"frames\": 2}\n{\"snapshot\": true}\n";
  testing::internal::CaptureStdout();
  int code = CommandScreenshot({"--out", (dir / "frame.png").string(), "--script", script.string(), "--size", "270x480"});
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0);
  EXPECT_NE(printed.find("\"level\":3"), std::string::npos) << printed.substr(0, 400);
  fs::path scratch = fs::temp_directory_path() / ("squish-run-screenshot-" + std::to_string(getpid()));
  EXPECT_FALSE(fs::exists(scratch)) << "the run's own save folder is removed";
  fs::remove_all(dir);
}

TEST(GlWindowTest, BadOptionsAndNoDisplayExitTwoWithOneLine) {
  struct Case {
    bool screenshot;
    Args args;
    const char* names;
  };
  const Case cases[] = {
      {false, {"--bogus"}, "--bogus"},
      {false, {"--size", "0x960"}, "--size"},
      {false, {"--size", "540"}, "--size"},
      {false, {"--seed", "seven"}, "--seed"},
      {false, {"--data"}, "--data"},
      {true, {"--frames", "2"}, "--out"},
      {true, {"--out", "x.png", "--fullscreen"}, "--fullscreen"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int code = c.screenshot ? CommandScreenshot(c.args) : CommandPlay(c.args);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2) << c.names;
    EXPECT_NE(said.find(c.names), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }

  // No display: one line that names the headless commands.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  fs::path data = TempDir("nodisplay");
  testing::internal::CaptureStderr();
  int code = CommandPlay({"--data", data.string()});
  std::string said = testing::internal::GetCapturedStderr();
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(said.rfind("squish-run: no display (", 0), 0u) << said;
  EXPECT_NE(said.find("headless commands: sim, autoplay, validate, levelgen"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  fs::remove_all(data);
}

TEST(GlWindowTest, BaitPicturesDrawInTheirColoursAndAnyBaitNameDrawsSomething) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(1);
  SceneObject* canvas = TopCanvas(world);
  Element(world, canvas, {0, 0}, {1080, 1920})->AddComponent<Image>()->color = Color::Black();
  // 400 x 400 canvas units, 200 x 200 window pixels each, centred on (135, 240), (405, 240) and
  // (135, 720) from the top left.
  Element(world, canvas, {-270, 480}, {400, 400})->AddComponent<Image>("bait_strawberry");
  Element(world, canvas, {270, 480}, {400, 400})->AddComponent<Image>("bait_strawberry_locked");
  Element(world, canvas, {-270, -480}, {400, 400})->AddComponent<Image>("bait_starfruit");  // no picture of its own
  Picture p = Render(session);

  auto spread = [](const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); };
  // The fruit is red in the middle with green leaves on top, and no square round it.
  Rgb body = p.At(120, 245), leaf = p.At(153, 161);
  EXPECT_GT(body.r, 170);
  EXPECT_LT(body.g, 100);
  EXPECT_GT(leaf.g, leaf.r + 40) << leaf.r << " " << leaf.g << " " << leaf.b;
  for (auto [x, y] : {std::pair{38, 143}, std::pair{232, 143}, std::pair{38, 337}, std::pair{232, 337}})
    EXPECT_LE(Distance(p.At(x, y), {0, 0, 0}), 2) << x << ", " << y;
  // The locked look is a grey silhouette of the same outline.
  Rgb locked = p.At(405, 252);
  EXPECT_LT(spread(locked), 25);
  EXPECT_GT(locked.r, 100);
  EXPECT_LE(Distance(p.At(308, 143), {0, 0, 0}), 2);
  // A new bait still gets a coloured fruit.
  Rgb any = p.At(135, 732);
  EXPECT_GT(spread(any), 60) << any.r << " " << any.g << " " << any.b;
}

TEST(GlWindowTest, ShopSlotsShowTheirSkinPreviewAndOnlyLinkedPreviewsCostAPass) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(30);
  ASSERT_NE(session.game->refs().ui, nullptr);
  session.game->refs().ui->OpenShop();
  world.StepFrames(150);  // the opening's fades are over
  ShopController* shop = ShopScene::Find(world);
  ASSERT_NE(shop, nullptr);
  ASSERT_TRUE(shop->Snapshot().open);
  // A fresh install owns the first skin only: slot 0 of the first page.
  SceneObject* slot = shop->skinsContainerCanvas->object()->GetChild(0);
  SceneObject* skinImage = slot->Find("Skin Image");
  ASSERT_TRUE(skinImage->activeInHierarchy());
  SkinPreview* preview = skinImage->GetComponent<SkinPreview>();
  ASSERT_NE(preview->viewCamera(), nullptr);
  Rgb background = Bytes(shop->gradientStart);

  Picture shown = Render(session);
  // The slot's middle in window pixels (the canvas knows its scale once drawn).
  RectTransform* rect = skinImage->GetComponent<RectTransform>();
  float scale = rect->canvas()->scaleFactor();
  Vec4 centre = rect->LocalToCanvas() * Vec4(0, 0, 0, 1);
  int x = int(W * 0.5f + centre.x * scale), y = int(H * 0.5f - centre.y * scale);
  ASSERT_TRUE(x > 0 && x < W / 2 && y > 0 && y < H / 2) << x << ", " << y << ": slot 0 is top left";
  EXPECT_EQ(session.renderer->stats().cameraViews, 1) << "one unlocked skin, one preview pass";
  const Color skin = GameController::instance->skin.color;
  Rgb model = shown.At(x, y);
  EXPECT_GT(Distance(model, background), 40) << "the slot shows its background, not the model";
  // Lit, but the skin's own hue: its strongest channel stays the strongest.
  auto strongest = [](float r, float g, float b) { return r >= g && r >= b ? 0 : g >= b ? 1 : 2; };
  EXPECT_EQ(strongest(float(model.r), float(model.g), float(model.b)), strongest(skin.r, skin.g, skin.b))
      << model.r << " " << model.g << " " << model.b;

  // Unlinked, the slot shows its background and no pass is made for it.
  preview->cameraSlot = nullptr;
  Picture empty = Render(session);
  EXPECT_EQ(session.renderer->stats().cameraViews, 0);
  EXPECT_LE(Distance(empty.At(x, y), background), 3);
}

TEST(GlWindowTest, AScaledSceneLooksLikeTheFullOneAndTheScreensOnTopStaySharp) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden();
  ASSERT_TRUE(session.game);
  World& world = session.game->world();
  world.StepFrames(30);
  // A hard-edged white square on top: 50 pixels a side, edges on whole pixels (245 to 295).
  SceneObject* square = Element(world, TopCanvas(world), {0, 0}, {100, 100});
  square->AddComponent<Image>()->color = Color(1, 1, 1, 1);
  world.StepFrames(1);
  const Rgb white{255, 255, 255};

  GlRenderer& renderer = *session.renderer;
  Picture full = Render(session);
  EXPECT_EQ(renderer.stats().resolutionScale, 1.0f);
  for (float scale : {0.8f, 0.5f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    renderer.SetFixedScale(scale);
    Picture scaled = Render(session);
    EXPECT_EQ(renderer.stats().resolutionScale, scale);
    double difference = 0.0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) difference += Distance(full.At(x, y), scaled.At(x, y));
    EXPECT_LT(difference / double((W / 3) * (H / 3)), 6.0) << "the same picture, only softer";
    for (int y : {460, 480, 500}) {
      EXPECT_LE(Distance(scaled.At(245, y), white), 2) << "the square's first column is whole";
      EXPECT_LE(Distance(scaled.At(294, y), white), 2) << "and its last";
      EXPECT_EQ(Distance(scaled.At(244, y), full.At(244, y)) > 60, false) << "nothing white bleeds out";
    }
  }
  renderer.SetFixedScale(0.1f);
  EXPECT_EQ(renderer.scale(), RenderScale::MIN_SCALE) << "never below half";
  renderer.SetAdaptiveScale(true);
  EXPECT_TRUE(renderer.adaptiveScale());
  EXPECT_EQ(renderer.scale(), 1.0f) << "adaptive starts at full resolution";
}

TEST(GlWindowTest, AMinimisedWindowPausesTheGameWhereItIs) {
  REQUIRE_DISPLAY();
  PlaySession session = OpenHidden(270, 480);
  ASSERT_TRUE(session.game);
  FrameLoop loop;
  loop.maxFrames = 5;
  loop.fixedDelta = Time::HEADLESS_FRAME;
  loop.render = false;
  RunFrames(session, loop);
  const double time = session.game->world().time().time;
  session.window->DispatchIconify(true);
  EXPECT_TRUE(session.game->paused());
  RunFrames(session, loop);
  EXPECT_EQ(session.game->world().time().time, time);
  session.window->DispatchIconify(false);
  EXPECT_FALSE(session.game->paused());
  RunFrames(session, loop);
  EXPECT_NEAR(session.game->world().time().time, time + 5 * Time::HEADLESS_FRAME, 1e-6);
}

// A second window on saves another copy of the game holds shows them as saved, and says in the
// player's language, on a strip clear of the buttons and the banner, that nothing is kept; a
// press on the strip goes to what lies below it.
TEST(GlWindowTest, ASecondWindowShowsTheHeldSavesAndSaysNothingHereIsKept) {
  REQUIRE_DISPLAY();
  fs::path data = TempDir("held");
  Log log;
  log.SetStderr(false);
  log.SetCapture(true);
  SqliteStores playing = OpenSqliteStores(data.string(), log);
  ASSERT_TRUE(playing.persistent);
  playing.store->SetInt("Level", 3);
  playing.store->SetInt("gemsCount", 777);
  std::vector<std::string> notices;
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    PlayOptions options;
    options.visible = false;
    options.vsync = false;
    options.quietLog = true;
    options.overlayAds = true;  // as play has them: the banner at the bottom
    options.language = language;
    options.dataDir = data.string();
    PlaySession session;
    std::string error;
    ASSERT_EQ(OpenPlaySession(options, session, error), SessionStatus::OK) << error;
    World& world = session.game->world();
    world.StepFrames(3);
    EXPECT_EQ(session.game->refs().game->currentLevel, 3);
    EXPECT_EQ(session.game->refs().ui->gemsText->text, "777");

    SceneObject* notice = world.Find(SaveInUseNotice::CANVAS_NAME);
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->activeInHierarchy());
    Text* text = notice->GetComponentInChildren<Text>(false);
    ASSERT_NE(text, nullptr);
    JsonLocalisation texts(SQUISH_RUN_ASSETS "/locale", language, log);
    EXPECT_TRUE(texts.Has(SaveInUseNotice::TEXT_KEY));
    EXPECT_EQ(text->text, texts.Get(SaveInUseNotice::TEXT_KEY));
    notices.push_back(text->text);

    // Clear of every button and switch, and of the banner.
    auto box = [](const RectTransform* r) {
      Mat4 m = r->LocalToCanvas();
      Vec2 lo(m * Vec4(r->rectMin(), 0.0f, 1.0f)), hi(m * Vec4(r->rectMax(), 0.0f, 1.0f));
      return std::pair<Vec2, Vec2>(glm::min(lo, hi), glm::max(lo, hi));
    };
    auto [lo, hi] = box(text->object()->parent()->GetComponent<RectTransform>());
    EXPECT_GE(lo.x, -540.0f);
    EXPECT_LE(hi.x, 540.0f);
    std::vector<const RectTransform*> others;
    std::vector<Button*> buttons;
    std::vector<Toggle*> toggles;
    for (SceneObject* root : world.roots()) {
      root->GetComponentsInChildren(buttons, false);
      root->GetComponentsInChildren(toggles, false);
    }
    for (Button* b : buttons) others.push_back(b->object()->GetComponent<RectTransform>());
    for (Toggle* t : toggles) others.push_back(t->object()->GetComponent<RectTransform>());
    SceneObject* banner = world.Find("Ad Banner");
    ASSERT_TRUE(banner && banner->activeInHierarchy());
    others.push_back(banner->GetComponent<RectTransform>());
    ASSERT_GT(others.size(), 3u);
    for (const RectTransform* other : others) {
      ASSERT_NE(other, nullptr);
      auto [olo, ohi] = box(other);
      bool apart = ohi.x <= lo.x || olo.x >= hi.x || ohi.y <= lo.y || olo.y >= hi.y;
      EXPECT_TRUE(apart) << other->object()->name << " lies under the notice";
    }

    // The window is 540 x 960 pixels, half the canvas's units; the pointer counts from the bottom left.
    Vec2 middle = (lo + hi) * 0.5f;
    SceneObject* hit = session.game->input().Raycast((middle + Vec2(540.0f, 960.0f)) * 0.5f);
    EXPECT_TRUE(hit == nullptr || !hit->IsChildOf(notice)) << hit->name << " takes the press";
    CloseSession(session);
  }
  EXPECT_NE(notices[0], notices[1]) << "each language has its own text";
  EXPECT_EQ(playing.store->GetInt("Level"), 3);
  playing = SqliteStores{};
  EXPECT_EQ(OpenSqliteStores(data.string(), log).store->GetInt("gemsCount"), 777) << "the window kept nothing";
  fs::remove_all(data);
}

// Every character of every language's table is baked as its own glyph (not the stand-in for one
// the fonts lack), beside every icon, with room left in the atlas; and a table with a character
// its fonts lack says so when the window opens.
TEST(GlWindowTest, EveryLanguagesCharactersBakeIntoTheAtlasAndAMissingOneIsSaid) {
  REQUIRE_DISPLAY();
  const std::string folder = std::string(SQUISH_RUN_ASSETS) + "/locale";
  for (const std::string& language : JsonLocalisation::Languages(folder)) {
    SCOPED_TRACE(language);
    PlayOptions options;
    options.width = W;
    options.height = H;
    options.visible = false;
    options.vsync = false;
    options.quietLog = true;
    options.language = language;
    PlaySession session;
    std::string error;
    ASSERT_EQ(OpenPlaySession(options, session, error), SessionStatus::OK) << error;
    ASSERT_EQ(session.game->world().services().localisation->language(), language);
    Render(session);
    GlSdfAtlas& atlas = session.renderer->ui().atlas();
    for (const std::string& name : GlIcons::Names()) {
      const GlIcon* icon = GlIcons::Find(name);
      if (icon && (icon->kind == GlIcon::Kind::GLYPH || icon->kind == GlIcon::Kind::SHAPE)) {
        EXPECT_TRUE(atlas.GetIcon(name, *icon).present) << name;
      }
    }
    const Vec2 standIn = atlas.GetGlyph('?').uvMin;
    JsonLocalisation::Table table;
    ASSERT_TRUE(JsonLocalisation::LoadTable(folder + "/" + language + ".json", table, error)) << error;
    for (const auto& [key, text] : table)
      for (uint32_t c : DecodeUtf8(text)) {
        if (c == ' ' || c == 0xA0 || c == '\n') continue;
        const GlSdfAtlas::Glyph& g = atlas.GetGlyph(c);
        EXPECT_TRUE(g.present) << key << " U+" << std::hex << c;
        if (c != '?') {
          EXPECT_NE(g.uvMin, standIn) << key << " U+" << std::hex << c << " is drawn as a stand-in";
        }
      }
    EXPECT_EQ(atlas.unplaced(), 0);
    for (const std::string& line : session.game->world().log().captured())
      EXPECT_EQ(line.find("missing glyph"), std::string::npos) << line;
  }

  // A Japanese table with a Korean character that the Japanese font is not cut for.
  fs::path content = TempDir("content");
  fs::copy(SQUISH_RUN_ASSETS, content, fs::copy_options::recursive);
  std::ifstream in(content / "locale" / "ja.json");
  std::string ja((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string next = "\"次へ\"", marked = "\"次へ한\"";
  for (size_t at = ja.find(next); at != std::string::npos; at = ja.find(next, at + marked.size()))
    ja.replace(at, next.size(), marked);
  std::ofstream(content / "locale" / "ja.json") << ja;
  PlayOptions options;
  options.visible = false;
  options.vsync = false;
  options.quietLog = true;
  options.language = "ja";
  options.contentDir = content.string();
  PlaySession session;
  std::string error;
  ASSERT_EQ(OpenPlaySession(options, session, error), SessionStatus::OK) << error;
  std::vector<std::string> said;
  for (const std::string& line : session.game->world().log().captured())
    if (line.find("missing glyph") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << "once, though two keys show it";
  EXPECT_NE(said[0].find("missing glyph U+D55C in ja for gem_rush_complete.next"), std::string::npos) << said[0];
  session = PlaySession{};
  fs::remove_all(content);
}
