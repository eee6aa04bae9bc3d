#include "scene/ShopScene.h"

#include <string>

#include "level/SharedNumbers.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/UIController.h"
#include "shop/ShopController.h"
#include "shop/ShopReveal.h"
#include "shop/SkinPreview.h"

namespace {

constexpr int DOTS = 5;

// The screen from the top, in canvas units (y up, the top bar ends at 795): heading, group title,
// two rows of slots, the shop buttons, the dots, and the close button, which the shop itself
// moves to -580 when it opens. A page is narrower than the side pages' offset (800), so the
// neighbours only peek in at the screen's edges and never overlap the centre page.
constexpr float HEADING_Y = 690.0f;
constexpr float GROUP_TITLE_Y = 565.0f;
constexpr float SLOT_ROW_Y = 335.0f;
constexpr float SLOT_SIZE = 250.0f;
constexpr float SLOT_SPACING = 268.0f;
constexpr float SHOP_BUTTONS_Y = -215.0f;
constexpr Vec2 SHOP_BUTTON_SIZE{380.0f, 170.0f};
constexpr float SHOP_BUTTON_X = 200.0f;
constexpr float DOTS_Y = -400.0f;

// Labels the shop does not recolour: dark, so they read on the light theme colour of the
// buttons like the prices it colours do.
constexpr Color BUTTON_INK{0.16f, 0.17f, 0.22f, 0.85f};
constexpr Color CLOSE_FACE{0.16f, 0.17f, 0.22f, 1.0f};
// Over the random-unlock button while a press would buy nothing: grey, its price muted under it.
constexpr Color UNAVAILABLE{0.42f, 0.44f, 0.5f, 0.72f};
constexpr Color BADGE{0.12f, 0.56f, 0.26f, 1.0f};
constexpr Color GLOW{1.0f, 0.85f, 0.3f, 0.0f};
// The confetti's colours, taken in turn.
constexpr Color CONFETTI[] = {{1.0f, 0.78f, 0.12f, 1.0f}, {1.0f, 0.36f, 0.55f, 1.0f}, {0.25f, 0.8f, 1.0f, 1.0f},
                              {0.45f, 0.9f, 0.35f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},  {1.0f, 0.55f, 0.15f, 1.0f}};
constexpr int CONFETTI_PIECES = 30;

SceneObject* Element(World& world, const std::string& name, SceneObject* parent, Vec2 position, Vec2 size) {
  SceneObject* o = world.CreateObject(name, parent);
  o->AddComponent<RectTransform>(size);
  o->SetLocalPosition({position.x, position.y, 0.0f});
  return o;
}

Text* Label(World& world, const std::string& name, SceneObject* parent, Vec2 position, Vec2 size, float fontSize) {
  SceneObject* o = Element(world, name, parent, position, size);
  return o->AddComponent<Text>("", fontSize);
}

// The labels and backgrounds of one page's two shop buttons, and the buttons themselves.
struct PageParts {
  CanvasGroup* group = nullptr;
  Text* price = nullptr;
  Text* randomCaption = nullptr;
  Image* randomBackground = nullptr;
  Text* watchAdCaption = nullptr;
  Text* reward = nullptr;
  Image* watchAdBackground = nullptr;
  Image* randomCover = nullptr;
  Button* randomButton = nullptr;
  Button* watchAdButton = nullptr;
  Button* slotButtons[SHOP_PAGE_SIZE] = {};
};

// A page container: six slots in three columns and two rows, then "Group Title" and "Shop
// Buttons". The centre page's children each carry an opacity group for the opening and closing
// fades, and its slots and shop buttons can be pressed.
PageParts BuildPage(World& world, SceneObject* parent, const char* name, float x, bool centre) {
  PageParts parts;
  SceneObject* page = Element(world, name, parent, {x, centre ? -1500.0f : 0.0f}, {960.0f, 1150.0f});
  if (centre) {
    Image* panel = page->AddComponent<Image>();
    panel->color = Color::Clear();
  }
  // The side pages start invisible but active, so that a page moved to the side always shows.
  parts.group = page->AddComponent<CanvasGroup>(centre ? 1.0f : 0.0f);

  for (int i = 0; i < SHOP_PAGE_SIZE; ++i) {
    const Vec2 at{SLOT_SPACING * float(i % 3 - 1), SLOT_ROW_Y - SLOT_SPACING * float(i / 3)};
    SceneObject* slot = Element(world, std::string(ShopController::SLOT_PREFIX) + " " + std::to_string(i), page, at, Vec2(SLOT_SIZE));
    if (centre) {
      slot->AddComponent<CanvasGroup>(0.0f);
      parts.slotButtons[i] = slot->AddComponent<Button>();
    }
    Element(world, ShopController::SLOT_BACKGROUND, slot, {0.0f, 0.0f}, Vec2(SLOT_SIZE - 18.0f))->AddComponent<Image>("slot_background");
    Element(world, ShopController::SLOT_FRAME, slot, {0.0f, 0.0f}, Vec2(SLOT_SIZE))->AddComponent<Image>("slot_frame")->raycastTarget =
        false;
    SceneObject* chosen = Element(world, ShopController::SLOT_CHOSEN_FRAME, slot, {0.0f, 0.0f}, Vec2(SLOT_SIZE));
    chosen->AddComponent<Image>("slot_frame", ShopController::CHOSEN_FRAME)->raycastTarget = false;
    chosen->SetActive(false);
    SceneObject* preview = Element(world, ShopController::SLOT_PREVIEW, slot, {0.0f, 0.0f}, Vec2(SLOT_SIZE - 38.0f));
    preview->AddComponent<RawImage>()->raycastTarget = false;
    preview->AddComponent<SkinPreview>();
    SceneObject* mark = Element(world, ShopController::SLOT_QUESTION_MARK, slot, {0.0f, 0.0f}, Vec2(SLOT_SIZE * 0.4f));
    mark->AddComponent<Image>("question_mark")->raycastTarget = false;
    // Cut by the screen's edge, a side page's question mark would read as a letter cut in half.
    if (!centre) mark->AddComponent<CanvasGroup>(0.0f);
    // A tick in the top right corner of the selected skin's slot, over its preview.
    SceneObject* badge = Element(world, ShopController::SLOT_BADGE, slot, Vec2(SLOT_SIZE * 0.36f), Vec2(76.0f));
    badge->AddComponent<Image>("circle", Color::White())->raycastTarget = false;
    Element(world, "Badge Face", badge, {0.0f, 0.0f}, Vec2(62.0f))->AddComponent<Image>("circle", BADGE)->raycastTarget =
        false;
    Element(world, "Badge Tick", badge, {0.0f, 0.0f}, Vec2(40.0f))->AddComponent<Image>("check")->raycastTarget = false;
    badge->SetActive(false);
  }

  SceneObject* title = Element(world, ShopController::GROUP_TITLE, page, {0.0f, GROUP_TITLE_Y}, {900.0f, 100.0f});
  // A side page peeks in at the screen's edge with its slots alone: its title and buttons would
  // be cut mid-letter there. The centre page's fade in as the shop opens.
  title->AddComponent<CanvasGroup>(0.0f);
  Label(world, "Text", title, {0.0f, 0.0f}, {900.0f, 100.0f}, 60.0f)->outlineWidth = Text::OUTLINE;

  SceneObject* buttons = Element(world, "Shop Buttons", page, {0.0f, SHOP_BUTTONS_Y}, {960.0f, 200.0f});
  buttons->AddComponent<CanvasGroup>(0.0f);
  SceneObject* random = Element(world, "Random Unlock Button", buttons, {-SHOP_BUTTON_X, 0.0f}, SHOP_BUTTON_SIZE);
  parts.randomBackground = random->AddComponent<Image>("rounded_button");
  parts.randomCaption = Label(world, "Text", random, {0.0f, 30.0f}, {360.0f, 100.0f}, 40.0f);
  parts.randomCaption->outlineWidth = Text::OUTLINE;  // the theme paints letters and button alike
  parts.randomCaption->color = BUTTON_INK;
  parts.price = Label(world, "Price", random, {0.0f, -50.0f}, {360.0f, 60.0f}, 44.0f);
  parts.price->outlineWidth = Text::OUTLINE;  // the theme paints letters and button alike
  SceneObject* watchAd = Element(world, "Watch Ad Button", buttons, {SHOP_BUTTON_X, 0.0f}, SHOP_BUTTON_SIZE);
  parts.watchAdBackground = watchAd->AddComponent<Image>("rounded_button");
  parts.watchAdCaption = Label(world, "Text", watchAd, {0.0f, 30.0f}, {360.0f, 100.0f}, 40.0f);
  parts.watchAdCaption->outlineWidth = Text::OUTLINE;  // the theme paints letters and button alike
  parts.watchAdCaption->wrap = true;  // two words that make one line too long in some languages
  parts.reward = Label(world, "Reward", watchAd, {0.0f, -50.0f}, {360.0f, 60.0f}, 44.0f);
  parts.reward->outlineWidth = Text::OUTLINE;  // the theme paints letters and button alike
  parts.reward->color = BUTTON_INK;
  if (centre) {
    SceneObject* cover = Element(world, "Unavailable Cover", random, {0.0f, 0.0f}, SHOP_BUTTON_SIZE);
    parts.randomCover = cover->AddComponent<Image>("rounded_button", UNAVAILABLE);
    parts.randomCover->raycastTarget = false;  // the press reaches the button as before
    cover->SetActive(false);
    parts.randomButton = random->AddComponent<Button>();
    parts.watchAdButton = watchAd->AddComponent<Button>();
  }
  return parts;
}

// Six camera slots, 10 units apart so that no preview camera sees its neighbour's model.
SceneObject* BuildCameras(World& world, SceneObject* parent, const char* name, float x) {
  SceneObject* cameras = world.CreateObject(name, parent);
  cameras->SetLocalPosition({x, 0.0f, 0.0f});
  for (int i = 0; i < SHOP_PAGE_SIZE; ++i) {
    SceneObject* slot = world.CreateObject("Camera Slot " + std::to_string(i), cameras);
    slot->SetLocalPosition({10.0f * float(i), 0.0f, 0.0f});
    Camera* camera = slot->AddComponent<Camera>();
    camera->fieldOfView = 50.0f;  // the whole model with a margin inside the slot
    camera->nearClipPlane = 0.1f;
    camera->farClipPlane = 10.0f;
    camera->backgroundColor = Color::Clear();
    camera->depth = -10.0f;
    slot->SetActive(false);
  }
  cameras->SetActive(false);
  return cameras;
}

}  // namespace

ShopRefs ShopScene::Build(World& world, GameContent& content, const AudioSettings& audio, UIController* ui) {
  World::LoadScope load(world);
  ShopRefs r;
  SceneObject* root = world.CreateObject(CANVAS_NAME);
  r.canvas = root;
  root->AddComponent<Canvas>()->sortOrder = SORT_ORDER;
  RectTransform* screen = root->AddComponent<RectTransform>(Vec2(0.0f));
  screen->stretchWidth = screen->stretchHeight = true;
  // A clear surface over the whole screen, so that a drag anywhere on the shop pages it.
  root->AddComponent<Image>()->color = Color::Clear();
  ShopController* shop = root->AddComponent<ShopController>();
  r.shop = shop;

  r.previews = world.CreateObject("Shop Previews", root);
  r.previews->SetLocalPosition({0.0f, PREVIEW_DEPTH, 0.0f});
  shop->mainSkinsCamerasContainer = BuildCameras(world, r.previews, "Main Skins Cameras", 0.0f);
  shop->sideSkinsCamerasContainer = BuildCameras(world, r.previews, "Side Skins Cameras", 100.0f);

  SceneObject* heading = Element(world, "Customize Text", root, {0.0f, HEADING_Y}, {1000.0f, 120.0f});
  heading->AddComponent<CanvasGroup>(0.0f);
  shop->customizeText = heading->AddComponent<Text>("", 80.0f);
  shop->customizeText->outlineWidth = Text::OUTLINE;  // over the scene

  PageParts left = BuildPage(world, root, "Left Skins Container", -ShopController::SIDE_OFFSET, false);
  PageParts right = BuildPage(world, root, "Right Skins Container", ShopController::SIDE_OFFSET, false);
  // Behind the centre page's slots: the glow of a bought skin's slot (the rest of the reveal is
  // drawn over the pages).
  SceneObject* glow = Element(world, "Reveal Glow", root, {0.0f, 0.0f}, Vec2(SLOT_SIZE + 30.0f));
  glow->AddComponent<Image>("rounded", GLOW)->raycastTarget = false;
  glow->SetActive(false);
  PageParts centre = BuildPage(world, root, "Skins Container", 0.0f, true);

  SceneObject* dots = Element(world, "Dots Container", root, {0.0f, DOTS_Y}, {700.0f, 40.0f});
  dots->AddComponent<CanvasGroup>(0.0f);
  for (int i = 0; i < DOTS; ++i)
    Element(world, "Dot " + std::to_string(i), dots, {0.0f, 0.0f}, {30.0f, 30.0f})->AddComponent<Image>("dot");

  // The hand-over of a bought skin, over the pages: the confetti.
  SceneObject* revealObject = Element(world, "Reveal", root, {0.0f, 0.0f}, Vec2(0.0f));
  ShopReveal* reveal = revealObject->AddComponent<ShopReveal>();
  reveal->glow = glow->GetComponent<Image>();
  for (int i = 0; i < CONFETTI_PIECES; ++i) {
    const Vec2 size = i % 3 == 0 ? Vec2(26.0f) : Vec2(18.0f, 34.0f);
    Image* piece = Element(world, "Confetti " + std::to_string(i), revealObject, {0.0f, 0.0f}, size)
                       ->AddComponent<Image>(i % 3 == 0 ? "circle" : "rounded", CONFETTI[i % std::size(CONFETTI)]);
    piece->raycastTarget = false;
    piece->object()->SetActive(false);
    reveal->confetti.push_back(piece);
  }
  shop->reveal = reveal;

  SceneObject* close = Element(world, "Close Button", root, {0.0f, -2040.0f}, {360.0f, 120.0f});
  close->AddComponent<Image>("rounded_button", CLOSE_FACE);
  Button* closeButton = close->AddComponent<Button>();
  shop->closeText = Label(world, "Text", close, {0.0f, 0.0f}, {340.0f, 100.0f}, 50.0f);

  shop->audioSettings = &audio;
  shop->levelDatabase = &content.levelDatabase;
  shop->gameSettings = &content.gameSettings;
  shop->uiController = ui;
  shop->randomUnlockTextLeft = left.price;
  shop->randomUnlockTextCenter = centre.price;
  shop->randomUnlockTextRight = right.price;
  shop->randomTextLeft = left.randomCaption;
  shop->randomTextCenter = centre.randomCaption;
  shop->randomTextRight = right.randomCaption;
  shop->randomUnlockBackgroundLeft = left.randomBackground;
  shop->randomUnlockBackgroundCenter = centre.randomBackground;
  shop->randomUnlockBackgroundRight = right.randomBackground;
  shop->watchAdTextLeft = left.watchAdCaption;
  shop->watchAdTextCenter = centre.watchAdCaption;
  shop->watchAdTextRight = right.watchAdCaption;
  shop->watchAdRewardTextLeft = left.reward;
  shop->watchAdRewardTextCenter = centre.reward;
  shop->watchAdRewardTextRight = right.reward;
  shop->watchAdBackgroundLeft = left.watchAdBackground;
  shop->watchAdBackgroundCenter = centre.watchAdBackground;
  shop->watchAdBackgroundRight = right.watchAdBackground;
  shop->randomUnlockCover = centre.randomCover;

  closeButton->onClick.AddListener([shop] { shop->CloseShop(); });
  centre.randomButton->onClick.AddListener([shop] { shop->UnlockRandom(); });
  centre.watchAdButton->onClick.AddListener([shop] { shop->AddGems(); });
  for (int i = 0; i < SHOP_PAGE_SIZE; ++i) centre.slotButtons[i]->onClick.AddListener([shop, i] { shop->PressSlot(i); });

  if (ui) {
    ui->shopController = shop;
    ui->shopCanvas = root;
    // The shop fades the UI controller's background layer in and out (its Init finds the layer
    // too when the screens are built after the shop).
    if (ui->uiBackgroundImage)
      shop->uiBackgroundCanvasGroup = ui->uiBackgroundImage->object()->GetComponent<CanvasGroup>();
  }
  root->SetActive(false);
  return r;
}

ShopController* ShopScene::Find(const World& world) {
  for (SceneObject* root : world.roots())
    if (root->name == CANVAS_NAME)
      if (ShopController* shop = root->GetComponent<ShopController>()) return shop;
  return nullptr;
}
