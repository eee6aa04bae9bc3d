#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UIInput.h"

namespace {

// With the default window (1080 x 1920 pixels) one canvas unit is one pixel and the canvas
// origin is at pixel (540, 960).
Vec2 Px(float canvasX, float canvasY) { return {canvasX + 540.0f, canvasY + 960.0f}; }

// Members are built in declaration order, so world must stay above input, which is constructed
// from it. The test framework makes a new fixture for each test, so no scene, pointer or press
// carries over from one to the next.
struct UITest : ::testing::Test {
  World world;
  UIInput input{world};
  UITest() { world.log().SetStderr(false); }

  SceneObject* MakeCanvas(const char* name, int sortOrder = 0) {
    SceneObject* o = world.CreateObject(name);
    o->AddComponent<Canvas>()->sortOrder = sortOrder;
    return o;
  }
  // The position is local to the parent, so it is scaled along with the parent. Calls under one
  // parent set the stacking order: the image made last is on top in a raycast.
  Image* MakeImage(SceneObject* parent, const char* name, Vec2 position, Vec2 size) {
    SceneObject* o = world.CreateObject(name, parent);
    o->AddComponent<RectTransform>(size);
    o->SetLocalPosition(Vec3(position, 0));
    return o->AddComponent<Image>();
  }
};

// ---- canvas and rectangles -----------------------------------------------------------------

TEST(CanvasScale, ScreenPixelsToCanvasUnits) {
  struct Case {
    Vec2 screen;
    Canvas::ScaleMode mode;
    float scale;
    Vec2 canvasSize;
  };
  // The FIT rows follow the smaller of width / 1080 and height / 1920. For 1920 x 1080 these are
  // 1.778 and 0.5625, so the scale is 0.5625 and the canvas is 1920 / 0.5625 = 3413.333 units
  // wide. MATCH_WIDTH takes the first ratio alone, which leaves 1080 / 1.778 = 607.5 units of
  // height.
  const Case cases[] = {
      {{1080, 1920}, Canvas::ScaleMode::FIT, 1.0f, {1080, 1920}},
      {{540, 960}, Canvas::ScaleMode::FIT, 0.5f, {1080, 1920}},
      {{1080, 2340}, Canvas::ScaleMode::FIT, 1.0f, {1080, 2340}},  // a tall phone: more height
      {{1920, 1080}, Canvas::ScaleMode::FIT, 0.5625f, {3413.333f, 1920}},  // landscape: all height visible
      {{1920, 1080}, Canvas::ScaleMode::MATCH_WIDTH, 1920.0f / 1080.0f, {1080, 607.5f}},
      {{720, 1920}, Canvas::ScaleMode::MATCH_HEIGHT, 1.0f, {720, 1920}},
  };
  World world;
  Canvas* canvas = world.CreateObject("c")->AddComponent<Canvas>();
  // One canvas serves every case, so a scale or size left over from the previous mode or window
  // would show as a mismatch.
  for (const Case& c : cases) {
    canvas->scaleMode = c.mode;
    canvas->SetScreenSize(c.screen);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), c.scale);
    EXPECT_NEAR(canvas->size().x, c.canvasSize.x, 0.01f);
    EXPECT_NEAR(canvas->size().y, c.canvasSize.y, 0.01f);
    Vec2 centre = canvas->ScreenToCanvas(c.screen * 0.5f);
    EXPECT_NEAR(glm::length(centre), 0.0f, 1e-3f) << "the canvas origin is the window's centre";
    // Pixel (0, 0) is the bottom-left corner and y grows upwards on both sides, so both canvas
    // coordinates come out as minus half the size.
    Vec2 corner = canvas->ScreenToCanvas(Vec2(0));
    EXPECT_NEAR(corner.x, -c.canvasSize.x / 2, 0.01f);
    EXPECT_NEAR(corner.y, -c.canvasSize.y / 2, 0.01f);
    // The two conversions must undo each other at every scale, not just at 1 where a missing
    // division would go unnoticed.
    Vec2 back = canvas->CanvasToScreen(canvas->ScreenToCanvas({100, 200}));
    EXPECT_NEAR(back.x, 100.0f, 1e-3f);
    EXPECT_NEAR(back.y, 200.0f, 1e-3f);
  }
}

TEST_F(UITest, RectanglesFollowAnchorPivotStretchAndScale) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* panel = MakeImage(canvas, "Panel", {100, 0}, {400, 200});
  panel->object()->SetLocalScale({2, 2, 1});
  RectTransform* panelRect = panel->rectTransform();

  // Anchored at the panel's top-right corner, pivot at its own top-right: it hangs inside the corner.
  Image* badge = MakeImage(panel->object(), "Badge", {0, 0}, {50, 20});
  RectTransform* r = badge->rectTransform();
  r->anchor = {1, 1};
  r->pivot = {1, 1};
  Mat4 m = r->LocalToCanvas();
  // With the pivot at (1, 1) the badge's rectMax is its own origin, so the point tested is the
  // anchor itself. The panel's half size (200, 100) is doubled by its scale and moved by 100 in x,
  // which gives (500, 200).
  Vec2 badgeCorner = Vec2(m * Vec4(r->rectMax(), 0, 1));
  EXPECT_NEAR(badgeCorner.x, 100 + 2 * 200, 1e-3f);  // the panel's right edge, scaled about its pivot
  EXPECT_NEAR(badgeCorner.y, 2 * 100, 1e-3f);

  // Stretching takes the parent's extent plus the size (a margin when negative).
  r->stretchWidth = true;
  // 400 from the parent plus -40 gives 360. The parent's scale of 2 does not enter, because
  // rectSize is in local units before scaling.
  r->size.x = -40;
  EXPECT_FLOAT_EQ(r->rectSize().x, 360);
  EXPECT_FLOAT_EQ(panelRect->rectSize().x, 400);

  // A flat object (z scale 0, as a heartbeat squeezes it) is still hit in the canvas plane.
  panel->object()->SetLocalScale({2, 2, 0});
  // A z scale of 0 leaves the full 3D matrix without an inverse, so the test has to work in the
  // plane alone. The panel spans x from -300 to 500 and y from -200 to 200: 490 is inside, 510 is
  // not.
  EXPECT_TRUE(panelRect->ContainsCanvasPoint({100 + 390, 190}));
  EXPECT_FALSE(panelRect->ContainsCanvasPoint({100 + 410, 0}));
}

// ---- opacity -------------------------------------------------------------------------------

TEST_F(UITest, AlphaMultipliesDownTheTree) {
  SceneObject* canvas = MakeCanvas("Canvas");
  auto* outer = canvas->AddComponent<CanvasGroup>(0.5f);
  SceneObject* mid = world.CreateObject("Mid", canvas);
  auto* inner = mid->AddComponent<CanvasGroup>(0.5f);
  Image* image = MakeImage(mid, "Icon", {0, 0}, {10, 10});
  image->color = Color(1, 0, 0, 0.8f);
  auto* label = world.CreateObject("Label", image->object())->AddComponent<Text>("x");

  // The image gets 0.5 * 0.5 from the groups times its own 0.8, which is 0.2. The label below it
  // gets the groups' 0.25 only.
  EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.2f);
  EXPECT_FLOAT_EQ(label->EffectiveAlpha(), 0.25f) << "a child sees the groups, not its parent's colour";
  EXPECT_EQ(image->EffectiveColor(), Color(1, 0, 0, 0.2f));

  // Without the inner group the product is 0.5 * 0.8 = 0.4. It stays disabled for the rest of the
  // test, so the last check depends on the outer group alone.
  inner->SetEnabled(false);
  EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.4f) << "a disabled group has no effect";
  outer->SetAlpha(3.0f);
  EXPECT_FLOAT_EQ(outer->alpha(), 1.0f) << "kept within [0, 1]";
  outer->SetAlpha(-1.0f);
  EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.0f);
}

TEST_F(UITest, FillAmountStaysWithinZeroAndOne) {
  Image* image = MakeImage(MakeCanvas("Canvas"), "Bar", {0, 0}, {10, 10});
  image->fillMethod = Image::FillMethod::HORIZONTAL;
  image->SetFillAmount(1.4f);
  EXPECT_EQ(image->fillAmount(), 1.0f);
  image->SetFillAmount(-0.2f);
  EXPECT_EQ(image->fillAmount(), 0.0f);
  // The override wins whatever the order of assignment: picture is set after it here and still
  // does not show.
  image->overridePicture = "bait_icon";
  image->picture = "default";
  EXPECT_EQ(image->shownPicture(), "bait_icon");
}

// ---- hit testing ---------------------------------------------------------------------------

TEST_F(UITest, RaycastFindsTheTopmostTarget) {
  SceneObject* low = MakeCanvas("Low", 0);
  SceneObject* high = MakeCanvas("High", 5);
  // Made after the high canvas, yet drawn below it.
  Image* floor = MakeImage(low, "Floor", {0, 0}, {1080, 1920});
  Image* first = MakeImage(low, "First", {0, 0}, {200, 200});
  Image* second = MakeImage(low, "Second", {50, 0}, {200, 200});
  Image* child = MakeImage(first->object(), "Child", {-80, 0}, {40, 40});
  Image* popup = MakeImage(high, "Popup", {0, 500}, {300, 100});
  // The caption has the same extent as Second and is its child, so it lies above it. The first
  // raycast below must still return Second, which shows that a plain Text does not catch the
  // pointer.
  auto* caption = world.CreateObject("Caption", second->object());
  caption->AddComponent<RectTransform>(Vec2(200, 200));
  caption->AddComponent<Text>("covers Second but lets the pointer through");

  EXPECT_EQ(input.Raycast(Px(60, 0)), second->object()) << "a later sibling is on top";
  EXPECT_EQ(input.Raycast(Px(-80, 0)), child->object()) << "a child is above its parent";
  // First spans x from -100 to 100, Second starts at x = -50, and Child covers x from -100 to -60
  // and y from -20 to 20. The point (-55, 50) misses the latter two and leaves First.
  EXPECT_EQ(input.Raycast(Px(-55, 50)), first->object());
  EXPECT_EQ(input.Raycast(Px(0, 500)), popup->object()) << "the higher sort order wins";
  EXPECT_EQ(input.Raycast(Px(400, -800)), floor->object());
  EXPECT_EQ(input.Raycast(Px(2000, 0)), nullptr) << "outside every rectangle";

  // The changes from here on build on each other. Second stays transparent to the pointer, so what
  // lies under (60, 0) is First, then Floor once First is inactive.
  second->raycastTarget = false;
  EXPECT_EQ(input.Raycast(Px(60, 0)), first->object());
  first->object()->SetActive(false);
  EXPECT_EQ(input.Raycast(Px(60, 0)), floor->object()) << "inactive objects are passed over";
  first->object()->SetActive(true);
  // The group sits on First but is tested at a point over Child, so the block must be looked up
  // through the ancestors and not just on the object that was hit.
  first->object()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(input.Raycast(Px(-80, 0)), floor->object()) << "the group lets the pointer through its subtree";
  first->SetEnabled(false);
  // Popup goes with its canvas, so the same point falls through to Floor on the lower one.
  // Disabling just the Canvas component of that one then takes its whole tree out of hit testing.
  high->SetActive(false);
  EXPECT_EQ(input.Raycast(Px(0, 500)), floor->object());
  low->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(input.Raycast(Px(0, 500)), nullptr);
}

TEST_F(UITest, RaycastConvertsFromAnyWindowSize) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* corner = MakeImage(canvas, "Corner", {-490, 910}, {100, 100});  // the design area's top-left corner
  // The window size is given to the input, which has to pass it on to the canvas before the
  // raycast. At scale 0.5, pixel (10, 950) is ((10 - 270) / 0.5, (950 - 480) / 0.5) = (-520, 940),
  // inside the image. Pixel (60, 950) becomes x = -420, past its right edge at -440.
  input.SetScreenSize({540, 960});  // half the pixels per unit
  EXPECT_EQ(input.Raycast({10, 950}), corner->object());
  EXPECT_EQ(input.Raycast({60, 950}), nullptr);
  input.SetScreenSize({1080, 2340});  // taller: the design area is centred, extra height above and below
  // The 210 is half the extra height, (2340 - 1920) / 2. The point is 20 pixels in from the design
  // area's corner and lands at (-520, 940) again.
  EXPECT_EQ(input.Raycast({20, 2340 - 210 - 20}), corner->object());
}

// ---- drags and clicks ----------------------------------------------------------------------

struct DragProbe : Component, DragHandler {
  std::vector<std::string> events;
  std::vector<Vec2> deltas;
  std::vector<float> travels;  // the vertical movement in travel units
  void OnBeginDrag(const PointerEvent& e) override { Note("begin", e); }
  void OnDrag(const PointerEvent& e) override { Note("drag", e); }
  void OnEndDrag(const PointerEvent& e) override { Note("end", e); }
  void Note(const char* what, const PointerEvent& e) {
    events.push_back(what);
    deltas.push_back(e.delta);
    travels.push_back(e.delta.y * e.travelScale);
  }
};

TEST_F(UITest, DragEventsCarryPixelMovementToTheNearestHandler) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* surface = MakeImage(canvas, "Surface", {0, 0}, {1080, 1920});
  auto* probe = surface->object()->AddComponent<DragProbe>();
  Image* icon = MakeImage(surface->object(), "Icon", {0, 0}, {100, 100});
  input.SetScreenSize({540, 960});  // deltas stay in pixels whatever the canvas scale

  input.PointerDown({270, 480});
  EXPECT_EQ(input.pressedObject(), icon->object());
  input.PointerMove({274, 480});  // within the threshold: not a drag yet
  EXPECT_TRUE(probe->events.empty());
  input.PointerMove({290, 480});
  EXPECT_TRUE(input.dragging());
  input.PointerMove({290, 540});
  input.PointerMove({290, 540});  // no movement, no event
  input.PointerUp({280, 530});    // released elsewhere: moves there first
  EXPECT_FALSE(input.dragging());

  EXPECT_EQ(probe->events, (std::vector<std::string>{"begin", "drag", "drag", "drag", "end"}));
  ASSERT_EQ(probe->deltas.size(), 5u);
  EXPECT_EQ(probe->deltas[0], Vec2(16, 0)) << "the movement since the previous event";
  EXPECT_EQ(probe->deltas[1], Vec2(16, 0));
  EXPECT_EQ(probe->deltas[2], Vec2(0, 60)) << "upwards is positive";
  EXPECT_EQ(probe->deltas[3], Vec2(-10, -10));
  EXPECT_EQ(probe->deltas[4], Vec2(0, 0));

  // Another pointer cannot hijack the press, and two fingers down before a drag has begun (a
  // pinch) drag nothing, whichever moves.
  probe->events.clear();
  input.PointerDown({270, 480}, 0);
  input.PointerDown({100, 100}, 1);
  input.PointerMove({400, 480}, 1);
  input.PointerMove({400, 480}, 0);
  input.PointerMove({400, 300}, 0);
  input.CancelPointers();
  EXPECT_TRUE(probe->events.empty());
  // Once the drag has begun, a second finger leaves it going.
  input.PointerDown({270, 480}, 0);
  input.PointerMove({270, 520}, 0);
  input.PointerDown({100, 100}, 1);
  input.PointerMove({270, 560}, 0);
  input.CancelPointers();
  EXPECT_EQ(probe->events, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
}

TEST_F(UITest, TravelScaleMeasuresDragsAndTheThresholdInUnitsOfTheHand) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* surface = MakeImage(canvas, "Surface", {0, 0}, {1080, 1920});
  auto* probe = surface->object()->AddComponent<DragProbe>();
  // A screen of three pixels to the hand's unit: 9 pixels is 3 units, under the threshold.
  input.SetTravelScale(1.0f / 3.0f);
  input.PointerDown({270, 480});
  input.PointerMove({270, 489});
  EXPECT_TRUE(probe->events.empty()) << "the threshold is in travel units";
  input.PointerMove({270, 549});
  input.PointerUp({270, 549});
  ASSERT_EQ(probe->events, (std::vector<std::string>{"begin", "drag", "end"}));
  EXPECT_FLOAT_EQ(probe->travels[1], 20.0f) << "60 pixels at three to the unit";
  EXPECT_EQ(probe->deltas[1], Vec2(0, 60)) << "the delta stays in pixels";
  input.SetTravelScale(0.0f);
  EXPECT_EQ(input.travelScale(), 1.0f) << "no scale falls back to a pixel a unit";
}

TEST_F(UITest, APressWithoutADragClicksAndADragDoesNot) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* page = MakeImage(canvas, "Page", {0, 0}, {800, 800});
  auto* pager = page->object()->AddComponent<DragProbe>();
  Image* image = MakeImage(page->object(), "Buy", {0, 0}, {200, 100});
  auto* button = image->object()->AddComponent<Button>();
  MakeImage(image->object(), "Icon", {0, 0}, {50, 50});  // pressing its icon presses the button
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  struct Case {
    const char* what;
    std::vector<Vec2> path;  // press at the first point, move through the rest, release at the last
    int clicks;
    bool dragged;
  };
  // The button spans x from -100 to 100. Going from 95 to 104 is 9 pixels, too short for a drag,
  // yet it ends off the button and so does not click. The last case has no move at all: the
  // release itself is 300 pixels away and starts the drag.
  const std::vector<Case> cases = {
      {"press and release", {Px(0, 0), Px(0, 0)}, 1, false},
      {"a wobble within the threshold", {Px(0, 0), Px(6, -5), Px(3, 2)}, 1, false},
      {"a drag across the page", {Px(0, 0), Px(60, 0), Px(0, 0)}, 0, true},
      {"released just off the button", {Px(95, 0), Px(104, 0)}, 0, false},
      {"pressed off the button", {Px(0, 300), Px(0, 0)}, 0, true},
  };
  for (const Case& c : cases) {
    clicks = 0;
    pager->events.clear();
    input.PointerDown(c.path.front());
    // The first and last points are left to the press and release, so a path of two points makes
    // no PointerMove call.
    for (size_t i = 1; i + 1 < c.path.size(); ++i) input.PointerMove(c.path[i]);
    input.PointerUp(c.path.back());
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(!pager->events.empty(), c.dragged) << c.what;
  }

  // Not interactable: itself, or through an opacity group above it.
  button->interactable = false;
  input.PointerDown(Px(0, 0));
  input.PointerUp(Px(0, 0));
  button->interactable = true;
  page->object()->AddComponent<CanvasGroup>()->interactable = false;
  input.PointerDown(Px(0, 0));
  input.PointerUp(Px(0, 0));
  button->Click();
  // The last case left the count at 0, so this covers both blocked presses and the direct Click
  // call, which obeys the group as well.
  EXPECT_EQ(clicks, 0);
}

TEST_F(UITest, AHeldButtonSinksInAndSpringsBackAndStillClicksOnceWhereItDid) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* page = MakeImage(canvas, "Page", {0, 0}, {800, 800});
  page->object()->AddComponent<DragProbe>();
  Image* image = MakeImage(page->object(), "Buy", {0, 0}, {200, 100});
  auto* button = image->object()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  auto frames = [&](float seconds) {
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) world.Tick(1.0f / 60.0f);
  };
  SceneObject* o = button->object();

  struct Case {
    const char* what;
    float rest;              // the button's own scale
    std::vector<Vec2> path;  // pressed at the first point, moved through the rest, released at the last
    int clicks;
  };
  const std::vector<Case> cases = {
      {"pressed and released in its middle", 1.0f, {Px(0, 0), Px(0, 0)}, 1},
      // Inside the button at its own size, outside it sunk in: the release still counts.
      {"pressed and released by its edge", 1.0f, {Px(97, 48), Px(97, 48)}, 1},
      {"a scaled button by its edge", 1.5f, {Px(146, 72), Px(146, 72)}, 1},
      {"dragged off it", 1.0f, {Px(0, 0), Px(0, 200), Px(0, 200)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    o->SetLocalScale(Vec3(c.rest, c.rest, 1.0f));
    input.PointerDown(c.path.front());
    frames(0.2f);
    EXPECT_NEAR(o->localScale().x, c.rest * Button::PRESSED_SCALE, 1e-4f) << "sunk in while held";
    EXPECT_EQ(clicks, 0) << "nothing happens on the press itself";
    float biggest = 0.0f;
    for (size_t i = 1; i + 1 < c.path.size(); ++i) {
      input.PointerMove(c.path[i]);
      frames(0.05f);
      biggest = std::max(biggest, o->localScale().x);
    }
    input.PointerUp(c.path.back());
    EXPECT_EQ(clicks, c.clicks);
    for (int i = 0; i < 30; ++i) {
      world.Tick(1.0f / 60.0f);
      biggest = std::max(biggest, o->localScale().x);
    }
    EXPECT_GT(biggest, c.rest) << "it springs back past its own size";
    EXPECT_EQ(o->localScale(), Vec3(c.rest, c.rest, 1.0f)) << "and comes to rest on it exactly";
  }

  // A button that cannot be pressed does not sink in.
  o->SetLocalScale(Vec3(1.0f));
  button->interactable = false;
  input.PointerDown(Px(0, 0));
  frames(0.2f);
  EXPECT_EQ(o->localScale(), Vec3(1.0f));
  input.PointerUp(Px(0, 0));
  EXPECT_EQ(clicks, 0);
}

TEST_F(UITest, EveryFingerKeepsItsOwnStateAndOnlyTheFirstDragsOrClicks) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* surface = MakeImage(canvas, "Surface", {0, 0}, {1080, 1920});
  auto* probe = surface->object()->AddComponent<DragProbe>();
  Image* image = MakeImage(canvas, "Button", {0, -600}, {300, 200});
  int clicks = 0;
  image->object()->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  const Vec2 button = Px(0, -600);

  // A drag with the first finger; a second lands on the button, moves and lifts.
  input.PointerDown(Px(0, 0), 1);
  input.PointerMove(Px(0, 40), 1);
  input.PointerDown(button, 2);
  input.PointerMove(button + Vec2(0, 300), 2);
  input.PointerUp(button, 2);
  EXPECT_EQ(clicks, 0) << "a second finger presses no button";
  // The second finger moved by 300 pixels in between. A last point shared by all fingers would
  // give a different delta from 70 - 40 = 30.
  input.PointerMove(Px(0, 70), 1);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"begin", "drag", "drag"}));
  EXPECT_EQ(probe->deltas.back(), Vec2(0, 30)) << "the first finger's drag goes on from its own last point";

  // The first finger lifts while another is down: its drag ends there.
  input.PointerDown(Px(200, 0), 3);
  EXPECT_EQ(input.pointerCount(), 2);
  // The release is at the finger's last point, so it adds only the end event, the fourth in the
  // list. Finger 3 was second when it came down and does not take over the drag.
  input.PointerUp(Px(0, 70), 1);
  EXPECT_EQ(probe->events.back(), "end");
  EXPECT_FALSE(input.dragging());
  input.PointerMove(Px(200, 400), 3);
  input.PointerUp(Px(200, 400), 3);
  EXPECT_EQ(probe->events.size(), 4u) << "the finger left behind stays inert to its end";
  EXPECT_EQ(input.pointerCount(), 0);

  // Once every finger is up, the next press is the first again; a finger resting elsewhere
  // while it taps does not stop the click.
  input.PointerDown(button, 4);
  input.PointerDown(Px(300, 300), 5);
  input.PointerUp(button, 4);
  EXPECT_EQ(clicks, 1);

  // A release that never came: a second press of the same id ends the first press's drag.
  input.CancelPointers();
  probe->events.clear();
  input.PointerDown(Px(0, 0), 6);
  input.PointerMove(Px(0, 50), 6);
  // The second press replaces the stale one under the same id, so the count below is 1 and not 2.
  input.PointerDown(Px(0, 0), 6);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"begin", "drag", "end"}));
  EXPECT_EQ(input.pointerCount(), 1);
  input.CancelPointer(6);
  EXPECT_EQ(input.pointerCount(), 0);
  EXPECT_EQ(probe->events.size(), 3u) << "cancelling a press that never dragged sends nothing";
}

TEST_F(UITest, ToggleRaisesItsEventOnEveryChange) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* background = MakeImage(canvas, "Switch", {0, 0}, {120, 60});
  auto* toggle = background->object()->AddComponent<Toggle>();
  Image* knob = MakeImage(background->object(), "Knob", {0, 0}, {60, 60});
  toggle->graphic = knob;
  std::vector<bool> seen;
  toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });

  toggle->SetIsOn(true);
  toggle->SetIsOn(true);  // no change, no event
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  EXPECT_TRUE(knob->enabled());
  // The silent setter skips the listeners but still has to hide the knob, or the picture would
  // disagree with the value.
  toggle->SetIsOnWithoutNotify(false);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(knob->enabled());

  // The point is over the switch but left of the knob, which spans x from -30 to 30, so the press
  // lands on the toggle's own object.
  input.PointerDown(Px(-40, 0));
  input.PointerUp(Px(-40, 0));
  EXPECT_EQ(seen, (std::vector<bool>{true, true})) << "a click flips it";

  // A closed screen still shows stored settings: the event runs on an inactive toggle.
  canvas->SetActive(false);
  toggle->SetIsOn(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
  toggle->Click();
  EXPECT_EQ(seen.size(), 3u) << "an inactive toggle cannot be clicked";

  // A listener may remove itself and add others while the event runs.
  int once = 0, later = 0;
  int id = 0;
  // The lambda reads id by reference when the event runs, after the assignment is done. A copy
  // taken at this point would still be 0 and remove the wrong listener.
  id = toggle->onValueChanged.AddListener([&](bool) {
    ++once;
    toggle->onValueChanged.RemoveListener(id);
    toggle->onValueChanged.AddListener([&](bool) { ++later; });
  });
  // The first change runs the listener once, and the one it adds must wait for the next event. If
  // it ran in the same round, later would be 2. What remains is the recorder from above and the
  // added one.
  toggle->SetIsOn(true);
  toggle->SetIsOn(false);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(toggle->onValueChanged.listenerCount(), 2);
}

TEST_F(UITest, AHandlerDestroyingItsTargetEndsTheDragSafely) {
  struct SelfDestroying : Component, DragHandler {
    // The object is destroyed while the input is still inside the call to its handler, and the
    // handler goes with it. The input must check its target again before sending anything more.
    void OnDrag(const PointerEvent&) override { world().DestroyImmediate(object()); }
  };
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* surface = MakeImage(canvas, "Surface", {0, 0}, {400, 400});
  surface->object()->AddComponent<SelfDestroying>();
  surface->object()->AddComponent<RawImage>();
  input.PointerDown(Px(0, 0));
  input.PointerMove(Px(50, 0));
  input.PointerMove(Px(80, 0));
  input.PointerUp(Px(90, 0));
  // The surface pointer no longer refers to a live component, so the check goes by name.
  EXPECT_EQ(world.Find("Surface"), nullptr);
  EXPECT_EQ(input.Raycast(Px(0, 0)), nullptr);
}

}  // namespace
