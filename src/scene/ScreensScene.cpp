#include "scene/ScreensScene.h"

#include <map>
#include <string>
#include <vector>

#include "game/GameController.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "scene/ShopScene.h"
#include "screens/AudioToggleButton.h"
#include "screens/GameCanvasController.h"
#include "screens/GemPop.h"
#include "screens/GemRushComplete.h"
#include "screens/LevelCompleteController.h"
#include "screens/LevelFailedController.h"
#include "screens/SettingsController.h"
#include "screens/SpeedLines.h"
#include "screens/StartController.h"
#include "screens/UIController.h"
#include "screens/VibrationToggleButton.h"
#include "shop/ShopController.h"

namespace {

// The palette of the screens.
constexpr Color WHITE = Color::White();
constexpr Color SHADE{0.0f, 0.0f, 0.0f, 0.5f};        // backdrop of labels over the track: dark enough on white
constexpr Color DIM{0.03f, 0.04f, 0.08f, 0.5f};       // over the gradient behind a result: the scene recedes
constexpr Color VIGNETTE{0.02f, 0.02f, 0.06f, 0.6f};  // darker towards the edges: the eye goes to the middle
constexpr Color CARD{0.1f, 0.11f, 0.17f, 1.0f};       // under a result's reward and button: no scene through them
constexpr Color CARD_SHADOW{0.0f, 0.0f, 0.0f, 0.35f};
constexpr Color CARD_RIM{0.3f, 0.32f, 0.42f, 1.0f};   // a thin light edge lifts the card off the veil
constexpr Color RAYS{1.0f, 1.0f, 1.0f, 0.16f};        // the soft glow behind a reward
constexpr Color LOST{0.4f, 0.42f, 0.5f, 1.0f};        // the heart of a run that is over
constexpr Color INK{0.16f, 0.17f, 0.22f, 1.0f};       // dark text on light panels
constexpr Color ACCENT{0.93f, 0.4f, 0.05f, 1.0f};     // banners, the turbo; deep enough for white letters
constexpr Color GO{0.12f, 0.56f, 0.26f, 1.0f};        // buttons that lead on; deep enough for white letters
constexpr Color GO_DEEP{0.09f, 0.42f, 0.2f, 1.0f};   // under a countdown fill: still a button once it runs out
constexpr Color ALARM{0.92f, 0.27f, 0.32f, 1.0f};     // the failed banner, the heart
constexpr Color SLOT_GREY{0.8901961f, 0.8901961f, 0.8901961f, 1.0f};
// Dark, so that it stands apart from the track of a switch that is on, which takes the theme's
// light end colour.
constexpr Color SWITCH_OFF{0.3f, 0.31f, 0.36f, 1.0f};

// Knob places of a settings switch: left while the switch is on (its feature off).
constexpr float KNOB_X = 55.0f;

// Makes UI objects the way an editor would: a rectangle each, decorations that let the pointer
// through, and only buttons, toggles and the drag surface catching it.
struct Ui {
  World& w;

  SceneObject* CanvasRoot(const char* name, int sortOrder) {
    SceneObject* o = w.CreateObject(name);
    o->AddComponent<Canvas>()->sortOrder = sortOrder;
    return o;
  }
  SceneObject* Node(SceneObject* parent, const char* name, Vec2 pos, Vec2 size) {
    SceneObject* o = w.CreateObject(name, parent);
    o->AddComponent<RectTransform>(size);
    o->SetLocalPosition(Vec3(pos, 0.0f));
    return o;
  }
  SceneObject* FullScreen(SceneObject* parent, const char* name) {
    SceneObject* o = Node(parent, name, {0, 0}, {0, 0});
    auto* r = o->GetComponent<RectTransform>();
    r->stretchWidth = r->stretchHeight = true;
    return o;
  }
  Image* Img(SceneObject* parent, const char* name, Vec2 pos, Vec2 size, const char* picture, Color color,
             bool catchesPointer = false) {
    SceneObject* o = Node(parent, name, pos, size);
    return Decorate(o, picture, color, catchesPointer);
  }
  Image* Decorate(SceneObject* o, const char* picture, Color color, bool catchesPointer = false) {
    auto* img = o->AddComponent<Image>(picture, color);
    img->raycastTarget = catchesPointer;
    return img;
  }
  Text* Label(SceneObject* parent, const char* name, Vec2 pos, Vec2 size, const std::string& text, float fontSize,
              Color color = WHITE, Text::Alignment align = Text::Alignment::MIDDLE_CENTER) {
    SceneObject* o = Node(parent, name, pos, size);
    auto* t = o->AddComponent<Text>(text, fontSize);
    t->color = color;
    t->alignment = align;
    return t;
  }
  CanvasGroup* Group(SceneObject* o, float alpha) { return o->AddComponent<CanvasGroup>(alpha); }
  template <class Fn>
  Button* Press(SceneObject* o, Fn fn) {
    auto* b = o->AddComponent<Button>();
    // A press before start-up (the settings, a sound switch) waits until the progress is read.
    b->onClick.AddListener([fn = std::move(fn)] {
      if (GameController* g = GameController::instance)
        g->WhenStartedUp(fn);
      else
        fn();
    });
    return b;
  }
  // A dark card under a result screen's reward and button, made before them so that it is drawn
  // under them: its drop shadow, the opaque body and a faint rim, under one object to fade.
  SceneObject* Card(SceneObject* parent, const char* name, Vec2 pos, Vec2 size) {
    SceneObject* card = Node(parent, name, pos, size);
    Img(card, "Card Shadow", {0, -16}, size + Vec2(8, 8), "rounded", CARD_SHADOW);
    Img(card, "Card Rim", {0, 0}, size + Vec2(6, 6), "rounded", CARD_RIM);
    Img(card, "Card Body", {0, 0}, size, "rounded", CARD);
    return card;
  }
  // A banner drawn by the fill of its outline and body, with its caption over them.
  void Banner(SceneObject* parent, const char* outlineName, const char* bodyName, const char* textName, Vec2 size,
              Color body, float fontSize, Image*& outline, Image*& bodyImage, Text*& text) {
    // A frame, not a filled panel: until the body fills it, the banner shows as being drawn
    // rather than as an empty white box.
    outline = Img(parent, outlineName, {0, 0}, size, "slot_frame", WHITE);
    bodyImage = Img(parent, bodyName, {0, 0}, size - Vec2(30, 30), "rounded", body);
    for (Image* i : {outline, bodyImage}) {
      i->fillMethod = Image::FillMethod::HORIZONTAL;
      i->fillOrigin = Image::FillOrigin::LEFT;
      i->SetFillAmount(0.0f);
    }
    text = Label(parent, textName, {0, 0}, size - Vec2(40, 30), "", fontSize);
    text->object()->SetActive(false);  // the opening shows it once the outline is drawn
  }
};

// A start-screen button: shadow (start colour), outline (end colour), a white face, an icon and
// its caption (end colour). The outline catches the pointer for the container's button.
SceneObject* StartButton(Ui& ui, SceneObject* parent, const char* name, Vec2 pos, const char* icon, Text*& caption) {
  const Vec2 size{460, 210};
  SceneObject* c = ui.Node(parent, name, pos, size);
  ui.Img(c, "Shadow", {0, -12}, size, "rounded", SHADE);
  ui.Img(c, "Outline", {0, 0}, size, "rounded", WHITE, true);
  // A dark face, so the theme's light end colour reads well on it.
  ui.Img(c, "Face", {0, 0}, size - Vec2(24, 24), "rounded", INK);
  ui.Img(c, "Icon", {0, 35}, {90, 90}, icon, WHITE);
  caption = ui.Label(c, "Text", {0, -55}, {436, 70}, "", 46);
  return c;
}

// A row of the settings panel with an icon, a caption and (for the three switches) a switch.
struct SwitchRow {
  CanvasGroup* group = nullptr;
  Text* caption = nullptr;
  Toggle* toggle = nullptr;
  Image* background = nullptr;
};

SwitchRow SettingsSwitch(Ui& ui, SceneObject* panel, const std::string& prefix, float y, const char* icon,
                         bool startsOn = true) {
  SwitchRow row;
  SceneObject* o = ui.Node(panel, (prefix + " Row").c_str(), {0, y}, {820, 140});
  row.group = ui.Group(o, 0.0f);
  if (*icon) ui.Img(o, (prefix + " Icon").c_str(), {-350, 0}, {80, 80}, icon, INK);
  row.caption =
      ui.Label(o, (prefix + " Text").c_str(), {-50, 0}, {480, 120}, "", 56, INK, Text::Alignment::MIDDLE_LEFT);
  // A dark rim, so a switch in the theme's pale end colour still stands out on the white panel.
  ui.Img(o, (prefix + " Switch Rim").c_str(), {300, 0}, {212, 102}, "pill", SWITCH_OFF);
  SceneObject* sw = ui.Node(o, (prefix + " Toggle").c_str(), {300, 0}, {200, 90});
  row.background = ui.Decorate(sw, "pill", WHITE, true);
  Image* cover = ui.Img(sw, "Off Cover", {0, 0}, {200, 90}, "pill", SWITCH_OFF);
  // A white knob in a dark rim, so it shows on the pale track too.
  SceneObject* knob = ui.Img(sw, "Knob", {startsOn ? -KNOB_X : KNOB_X, 0}, {80, 80}, "circle", SWITCH_OFF)->object();
  ui.Img(knob, "Knob Face", {0, 0}, {66, 66}, "circle", WHITE);
  // On means the feature is off: the grey cover shows and the knob sits on the left. The scene
  // starts each switch as its feature starts on a fresh install (the three flags off, the ghost
  // shown), so a fresh install writes none of them.
  row.toggle = sw->AddComponent<Toggle>(startsOn);
  row.toggle->graphic = cover;
  row.toggle->onValueChanged.AddListener([knob](bool on) { knob->SetLocalPosition({on ? -KNOB_X : KNOB_X, 0, 0}); });
  return row;
}

// A little ghost in the icons' ink, put together from the round pictures: a domed head and body
// with a scalloped hem and two eyes.
void GhostIcon(Ui& ui, SceneObject* row) {
  SceneObject* icon = ui.Node(row, "Ghost Icon", {-350, 0}, {80, 80});
  ui.Img(icon, "Head", {0, 10}, {62, 62}, "circle", INK);
  ui.Img(icon, "Body", {0, -10}, {62, 40}, "rounded", INK);
  for (float x : {-20.0f, 0.0f, 20.0f}) ui.Img(icon, "Hem", {x, -30}, {22, 22}, "circle", INK);
  for (float x : {-12.0f, 12.0f}) ui.Img(icon, "Eye", {x, 12}, {12, 18}, "circle", WHITE);
}

// A result screen's button: a deep green base, the countdown fill over it, the caption, and the
// watch-ad line under it (no icon beside it: the line fades when the offer ends, an icon would
// stay behind). The result screen it belongs to gets its parts and hears its presses.
template <class Screen>
void ResultButton(Ui& ui, SceneObject* parent, const std::string& prefix, Screen* screen) {
  SceneObject* o = ui.Node(parent, (prefix + " Next Button").c_str(), {0, -400}, {600, 170});
  screen->nextButton = ui.Group(o, 0.0f);
  ui.Decorate(o, "rounded", GO_DEEP, true);
  ui.Press(o, [screen] { screen->NextButton(); });
  Image* fill = ui.Img(o, (prefix + " Next Fill").c_str(), {0, 0}, {600, 170}, "rounded", GO);
  fill->fillMethod = Image::FillMethod::HORIZONTAL;
  fill->fillOrigin = Image::FillOrigin::LEFT;
  screen->nextButtonFill = fill;
  screen->nextButtonText = ui.Label(o, (prefix + " Next Text").c_str(), {0, 0}, {580, 170}, "", 64);
  screen->nextButtonAdText = ui.Label(o, (prefix + " Ad Text").c_str(), {0, -130}, {600, 70}, "", 42);
  screen->nextButtonAdText->outlineWidth = Text::OUTLINE;  // under the button, over the scene
}

// ---- one builder per screen, each wiring its controller into the UI controller ----------------

// What the screens' builders share: the object maker, the UI controller they wire into, the
// content, the sound settings, and the gradient layer the result and settings screens fade.
struct Screens {
  Ui& ui;
  UIController* c;
  GameContent& content;
  const AudioSettings& audio;
  CanvasGroup* layer = nullptr;
};

// The gradient layer behind the result, shop and settings screens; hidden until one opens.
CanvasGroup* BuildBackgroundLayer(Ui& ui, UIController* c) {
  SceneObject* layerCanvas = ui.CanvasRoot("UI Background Canvas", ScreensScene::BACKGROUND_LAYER_ORDER);
  SceneObject* layer = ui.FullScreen(layerCanvas, "UI Background");
  c->uiBackgroundImage = layer->AddComponent<RawImage>();
  c->uiBackgroundImage->raycastTarget = false;
  CanvasGroup* layerGroup = ui.Group(layer, 0.0f);
  // Under the layer's opacity group, so it fades in and out with the layer; the UI controller
  // shows it for the result screens. Below the counters, which show the reward being paid.
  SceneObject* dim = ui.FullScreen(layer, "Result Dim");
  ui.Decorate(dim, "", DIM);
  ui.Decorate(ui.FullScreen(dim, "Result Vignette"), "vignette", VIGNETTE);
  dim->SetActive(false);
  c->resultDim = dim;
  layer->SetActive(false);
  return layerGroup;
}

// Always shown: the drag surface, the level caption and the gem counter.
void BuildDefaultCanvas(Ui& ui, UIController* c) {
  SceneObject* defaultCanvas = ui.CanvasRoot("Default Canvas", ScreensScene::DEFAULT_ORDER);
  c->defaultCanvas = defaultCanvas;
  // First child, so every button and switch above it takes its press first.
  ui.Decorate(ui.FullScreen(defaultCanvas, ScreensScene::DRAG_SURFACE), "", Color::Clear(), true);
  // Under the counters: the streaks of full turbo keep to the screen's edges.
  SpeedLines::Build(ui.w, defaultCanvas);
  SceneObject* levelContainer = ui.Node(defaultCanvas, "Level Container", {0, 850}, {480, 110});
  ui.Decorate(levelContainer, "pill", SHADE);
  c->levelsText = ui.Label(levelContainer, "Text", {0, 0}, {460, 110}, "LEVEL 1", 56);
  SceneObject* gemContainer = ui.Node(defaultCanvas, "Gem Container", {385, 850}, {250, 100});
  ui.Decorate(gemContainer, "pill", SHADE);
  Image* gemIcon = ui.Img(gemContainer, "Gem Icon", {-90, 0}, {60, 60}, "gem", WHITE);
  c->gemsText = ui.Label(gemContainer, "Text", {30, 0}, {175, 100}, "0", 48);
  // Over the counter, which the caught gems fly into.
  GemPop::Build(ui.w, defaultCanvas, gemIcon->rectTransform());
}

// Quick audio and vibration buttons in the start screen's top-left corner. Everything on shows
// the music note; music off leaves the speaker; all off greys it.
void BuildQuickToggles(Ui& ui, SceneObject* startRoot) {
  Image* audioIcon = ui.Img(startRoot, "Audio Toggle Button", {-460, 850}, {110, 110}, "music", WHITE, true);
  auto* audioToggle = audioIcon->object()->AddComponent<AudioToggleButton>();
  audioToggle->graphic = audioIcon;
  audioToggle->soundsOnIcon = "music";
  audioToggle->musicOffIcon = "sound";
  audioToggle->audioOffIcon = "sound";
  audioToggle->disableColor = Color(0.55f, 0.55f, 0.58f, 1.0f);
  ui.Press(audioIcon->object(), [audioToggle] { audioToggle->SwitchState(); });
  Image* vibrationIcon =
      ui.Img(startRoot, "Vibration Toggle Button", {-460, 720}, {110, 110}, "vibration", WHITE, true);
  auto* vibrationToggle = vibrationIcon->object()->AddComponent<VibrationToggleButton>();
  vibrationToggle->graphic = vibrationIcon;
  vibrationToggle->disableColor = Color(0.55f, 0.55f, 0.58f, 1.0f);
  ui.Press(vibrationIcon->object(), [vibrationToggle] { vibrationToggle->SwitchState(); });
}

// The start screen: the title, the drag hint, the shop and settings buttons, the quick toggles.
void BuildStartScreen(Ui& ui, UIController* c) {
  SceneObject* startRoot = ui.CanvasRoot("Start Canvas", ScreensScene::START_ORDER);
  c->startCanvas = ui.Group(startRoot, 0.0f);
  StartController* start = startRoot->AddComponent<StartController>();
  c->startController = start;
  start->startCanvas = c->startCanvas;
  ui.Label(startRoot, "Title", {0, 560}, {1000, 200}, "SQUISH RUN", 130)->outlineWidth = Text::OUTLINE;
  SceneObject* hand = ui.Node(startRoot, "Hand Component", {0, -80}, {300, 400});
  start->handBackgroung =
      ui.Img(hand, "Hand Background", {0, 0}, {200, 340}, "rounded", Color(1, 1, 1, 0.25f))->rectTransform();
  start->handLine = ui.Img(hand, "Hand Line", {0, 40}, {14, 260}, "pill", Color(1, 1, 1, 0.6f))->object();
  start->handTopArrow = ui.Img(hand, "Hand Top Arrow", {0, 140}, {70, 70}, "arrow_up", WHITE)->object();
  start->handImage = ui.Img(hand, "Hand Image", {10, 65}, {150, 150}, "hand", WHITE)->object();
  ui.Img(hand, "Text Backdrop", {0, -300}, {640, 190}, "rounded", Color(0.0f, 0.0f, 0.0f, 0.45f));
  start->slideText = ui.Label(hand, "Text", {0, -300}, {900, 180}, "", 64);
  start->slideText->outlineWidth = Text::OUTLINE;  // the theme's end colour, over the scene
  ui.Press(StartButton(ui, startRoot, "Customize Button Container", {-245, -640}, "shop", start->customizationText),
           [c] { c->OpenShop(); });
  ui.Press(StartButton(ui, startRoot, "Settings Button Container", {245, -640}, "settings", start->settingsText),
           [c] { c->OpenSettings(); });
  BuildQuickToggles(ui, startRoot);
}

// The HUD: the runners' progress bar with the player's and the bait's markers, the turbo bar and
// the gem rush counter.
void BuildHud(Ui& ui, UIController* c, const LevelDatabase& db) {
  SceneObject* hudRoot = ui.CanvasRoot("Game Canvas", ScreensScene::HUD_ORDER);
  c->gameCanvas = ui.Group(hudRoot, 0.0f);
  GameCanvasController* hud = hudRoot->AddComponent<GameCanvasController>();
  c->gameCanvasController = hud;
  hud->gameCanvas = c->gameCanvas;
  // The markers run 400 units along the bar (x -200 to 200 at y -50); the bar is drawn larger.
  SceneObject* bar = ui.Node(hudRoot, "Player Bar", {0, 690}, {440, 160});
  bar->SetLocalScale({1.8f, 1.8f, 1.0f});
  hud->playerBar = bar;
  ui.Img(bar, "Bar Track", {0, -50}, {440, 22}, "pill", Color(1, 1, 1, 0.5f));
  ui.Img(bar, "Bar Finish", {232, -50}, {36, 36}, "star", WHITE);
  SceneObject* playerMarker = ui.Node(bar, "Player Indicator", {-200, -50}, {70, 70});
  hud->playerIndicator = playerMarker->GetComponent<RectTransform>();
  hud->playerBackground = ui.Img(playerMarker, "Player Background", {0, 0}, {70, 70}, "circle", ACCENT);
  hud->playerImage = ui.Img(playerMarker, "Player Image", {0, 0}, {40, 40}, "dot", WHITE);
  SceneObject* baitMarker = ui.Node(bar, "Bait Indicator", {-200, -50}, {70, 70});
  hud->baitIndicator = baitMarker->GetComponent<RectTransform>();
  hud->baitBackground = ui.Img(baitMarker, "Bait Background", {0, 0}, {70, 70}, "circle", WHITE);
  hud->baitImage =
      ui.Img(baitMarker, "Bait Image", {0, 0}, {56, 56}, db.baits.empty() ? "" : db.baits[0].texture.c_str(), WHITE);
  SceneObject* turbo = ui.Node(hudRoot, "Turbo Bar", {0, 430}, {640, 60});
  hud->turboBar = ui.Group(turbo, 0.0f);
  ui.Img(turbo, "Turbo Background", {0, 0}, {640, 60}, "pill", Color(0, 0, 0, 0.4f));
  hud->turboImage = ui.Img(turbo, "Turbo Fill", {0, 0}, {624, 44}, "rounded", ACCENT);
  hud->turboImage->fillMethod = Image::FillMethod::HORIZONTAL;
  hud->turboImage->fillOrigin = Image::FillOrigin::LEFT;
  hud->turboImage->SetFillAmount(0.0f);
  hud->turboText = ui.Label(turbo, "Turbo Text", {0, 70}, {400, 70}, "", 50);
  hud->turboText->outlineWidth = Text::OUTLINE;
  SceneObject* rush = ui.Node(hudRoot, "Gem Rush Bar", {0, 640}, {460, 120});
  hud->gemRushBar = ui.Group(rush, 1.0f);
  ui.Decorate(rush, "pill", SHADE);
  ui.Img(rush, "Gem Rush Icon", {-160, 0}, {80, 80}, "gem", WHITE);
  hud->gemRushText = ui.Label(rush, "Gem Rush Text", {40, 0}, {320, 120}, "0/0", 64);
  c->gemRushText = hud->gemRushText;
  hudRoot->SetActive(false);
}

// Level complete: the banner, the three bait slots of the level's group, the gem reward and the
// next button.
void BuildLevelComplete(const Screens& s) {
  Ui& ui = s.ui;
  SceneObject* completeRoot = ui.CanvasRoot("Level Complete", ScreensScene::RESULT_ORDER);
  auto* complete = completeRoot->AddComponent<LevelCompleteController>();
  s.c->levelCompleteController = complete;
  complete->audioSettings = &s.audio;
  complete->levelDatabase = &s.content.levelDatabase;
  complete->gameSettings = &s.content.gameSettings;
  complete->uiBackground = s.layer;
  SceneObject* completeBanner = ui.Node(completeRoot, "Complete Banner", {0, 560}, {940, 240});
  ui.Banner(completeBanner, "Complete Outline", "Complete Body", "Complete Text", {940, 240}, ACCENT, 76,
            complete->completeOutline, complete->completeBody, complete->completeText);
  SceneObject* baits = ui.Node(completeRoot, "Baits Container", {0, 280}, {900, 240});
  complete->baitsContainer = ui.Group(baits, 0.0f);
  for (int i = 0; i < 3; ++i) {
    std::string name = "Bait Slot " + std::to_string(i + 1);
    SceneObject* slot = ui.Node(baits, name.c_str(), {-280.0f + 280.0f * float(i), 0}, {220, 220});
    BaitBlock b;
    b.baitBackground = ui.Img(slot, "Bait Background", {0, 0}, {220, 220}, "rounded", SLOT_GREY);
    b.baitLockedIcon = ui.Img(slot, "Bait Locked Icon", {0, 0}, {160, 160}, "lock", WHITE);
    b.baitIcon = ui.Img(slot, "Bait Icon", {0, 0}, {160, 160}, "", WHITE);
    b.checkmark = ui.Img(slot, "Checkmark", {75, -75}, {80, 80}, "check", GO);
    b.baitIcon->object()->SetActive(false);
    b.checkmark->object()->SetActive(false);
    complete->baitBlocks.push_back(b);
  }
  // From under the bait row to under the watch-ad line: the reward and the button (-400). It
  // comes with the button, which a missed bait shows without the reward.
  SceneObject* card = ui.Card(completeRoot, "Complete Card", {0, -225}, {860, 750});
  complete->resultPanel = ui.Group(card, 0.0f);
  SceneObject* reward = ui.Node(completeRoot, "Complete Reward", {0, -40}, {700, 300});
  complete->completeReward = ui.Group(reward, 0.0f);
  complete->completeRewardBackground = ui.Img(reward, "Reward Rays", {0, 0}, {560, 560}, "star", RAYS);
  ui.Img(reward, "Reward Gem", {-170, 0}, {120, 120}, "gem", WHITE);
  complete->completeRewardText = ui.Label(reward, "Reward Text", {80, 0}, {380, 160}, "+0", 110);
  complete->completeRewardText->outlineWidth = Text::OUTLINE;
  ResultButton(ui, completeRoot, "Complete", complete);
  completeRoot->SetActive(false);
}

// Gem rush complete: the banner, the gems collected and the next button.
void BuildGemRushComplete(const Screens& s) {
  Ui& ui = s.ui;
  SceneObject* rushRoot = ui.CanvasRoot("Gem Rush Complete", ScreensScene::RESULT_ORDER);
  auto* rushDone = rushRoot->AddComponent<GemRushComplete>();
  s.c->gemRushCompleteController = rushDone;
  rushDone->audioSettings = &s.audio;
  rushDone->gameSettings = &s.content.gameSettings;
  rushDone->uiBackground = s.layer;
  SceneObject* rushBanner = ui.Node(rushRoot, "Rush Banner", {0, 540}, {940, 300});
  ui.Banner(rushBanner, "Rush Outline", "Rush Body", "Rush Text", {940, 300}, ACCENT, 80, rushDone->rushOutline,
            rushDone->rushBody, rushDone->rushText);
  // From under the banner to under the watch-ad line: the count and the button (-400).
  SceneObject* card = ui.Card(rushRoot, "Rush Card", {0, -135}, {860, 930});
  rushDone->resultPanel = ui.Group(card, 0.0f);
  SceneObject* rushReward = ui.Node(rushRoot, "Rush Reward", {0, 40}, {700, 400});
  rushDone->rushReward = ui.Group(rushReward, 0.0f);
  ui.Img(rushReward, "Rush Rays", {0, -40}, {520, 520}, "star", RAYS);
  rushDone->collectedText = ui.Label(rushReward, "Collected Text", {0, 130}, {700, 90}, "", 60);
  rushDone->collectedText->outlineWidth = Text::OUTLINE;
  ui.Img(rushReward, "Rush Gem", {-150, -40}, {150, 150}, "gem", WHITE);
  rushDone->rushRewardText = ui.Label(rushReward, "Rush Reward Text", {60, -40}, {360, 180}, "0", 130);
  rushDone->rushRewardText->outlineWidth = Text::OUTLINE;
  ResultButton(ui, rushRoot, "Rush", rushDone);
  rushRoot->SetActive(false);
}

// The revive offer of the failed screen: the header, the countdown ring with its heart, the
// continue button and the watch-ad line.
void BuildRevive(Ui& ui, SceneObject* failedRoot, LevelFailedController* failed) {
  SceneObject* revive = ui.FullScreen(failedRoot, "Revive");
  failed->revive = ui.Group(revive, 0.0f);
  // Under the header, the ring and the continue button; it comes and goes with the panel.
  ui.Card(revive, "Revive Card", {0, 100}, {860, 1180});
  failed->continueHeaderText = ui.Label(revive, "Continue Header Text", {0, 600}, {1000, 160}, "", 90);
  failed->continueHeaderText->outlineWidth = Text::OUTLINE;
  ui.Img(revive, "Revive Ring Background", {0, 150}, {460, 460}, "ring", Color(1, 1, 1, 0.25f));
  failed->reviveFill = ui.Img(revive, "Revive Fill", {0, 150}, {460, 460}, "ring", WHITE);
  failed->reviveFill->fillMethod = Image::FillMethod::RADIAL_360;
  failed->reviveFill->fillOrigin = Image::FillOrigin::TOP;
  failed->reviveHeart = ui.Img(revive, "Revive Heart", {0, 150}, {240, 240}, "heart", ALARM);
  SceneObject* continueButton = ui.Node(revive, "Continue Button", {0, -300}, {720, 170});
  ui.Decorate(continueButton, "rounded", GO, true);
  ui.Press(continueButton, [failed] { failed->OnContinueClick(); });
  ui.Img(continueButton, "Continue Icon", {-290, 0}, {70, 70}, "video", WHITE);
  failed->continueButtonText = ui.Label(continueButton, "Continue Button Text", {35, 0}, {600, 170}, "", 60);
  failed->watchAdText = ui.Label(revive, "Watch Ad Text", {0, -430}, {600, 70}, "", 44);
  failed->watchAdText->outlineWidth = Text::OUTLINE;
  revive->SetActive(false);
}

// Level failed and revive: its own object stays active; its panels come and go.
void BuildLevelFailed(const Screens& s) {
  Ui& ui = s.ui;
  SceneObject* failedRoot = ui.CanvasRoot("Level Failed", ScreensScene::RESULT_ORDER);
  auto* failed = failedRoot->AddComponent<LevelFailedController>();
  s.c->levelFailedController = failed;
  failed->audioSettings = &s.audio;
  failed->uiBackground = s.layer;
  BuildRevive(ui, failedRoot, failed);
  SceneObject* failedBanner = ui.FullScreen(failedRoot, "Level Failed Banner");
  failed->levelFailed = failedBanner;
  // The card with an empty ring and a grey heart (the revive offer's, run out) comes with the
  // button, under the banner, which overlaps the card's top edge like a ribbon.
  SceneObject* panel = ui.Card(failedBanner, "Failed Card", {0, -45}, {860, 770});
  failed->failedPanel = ui.Group(panel, 0.0f);
  ui.Img(panel, "Failed Ring", {0, 75}, {340, 340}, "ring", Color(1, 1, 1, 0.15f));
  ui.Img(panel, "Failed Heart", {0, 75}, {180, 180}, "heart", LOST);
  SceneObject* restart = ui.Node(failedBanner, "Restart Button", {0, -300}, {720, 170});
  failed->failedNext = ui.Group(restart, 0.0f);
  ui.Decorate(restart, "rounded", GO, true);
  ui.Press(restart, [failed] { failed->OnNextClick(); });
  ui.Img(restart, "Restart Icon", {-290, 0}, {70, 70}, "restart", WHITE);
  failed->restartText = ui.Label(restart, "Restart Text", {35, 0}, {600, 170}, "", 60);
  SceneObject* failedHeader = ui.Node(failedBanner, "Failed Header", {0, 400}, {940, 240});
  ui.Banner(failedHeader, "Failed Outline", "Failed Body", "Failed Text", {940, 240}, ALARM, 76, failed->failedOutline,
            failed->failedBody, failed->failedText);
  restart->SetActive(false);
  failedBanner->SetActive(false);
}

// The settings panel's rows: the three switches, the ghost's below them, wired to the controller,
// and the remove-ads row; ROW_STEP apart, about the panel's middle.
constexpr float ROW_STEP = 145.0f;
constexpr float FIRST_ROW = 2.0f * ROW_STEP;
// The panel's height for five rows: it ends 20 units above the close button's open place (-420,
// 110 high), that is 345 below its pivot, and grows upwards from there, under the title.
constexpr float PANEL_HEIGHT = 775.0f;
constexpr float PANEL_BELOW_PIVOT = 345.0f;

void BuildSettingsRows(Ui& ui, SceneObject* panel, SettingsController* settings) {
  SwitchRow haptic = SettingsSwitch(ui, panel, "Haptic", FIRST_ROW, "vibration");
  SwitchRow sound = SettingsSwitch(ui, panel, "Sound", FIRST_ROW - ROW_STEP, "sound");
  SwitchRow music = SettingsSwitch(ui, panel, "Music", FIRST_ROW - 2 * ROW_STEP, "music");
  SwitchRow ghost = SettingsSwitch(ui, panel, "Ghost", FIRST_ROW - 3 * ROW_STEP, "", false);
  GhostIcon(ui, ghost.group->object());
  settings->hapticGroup = haptic.group;
  settings->hapticText = haptic.caption;
  settings->hapticToggle = haptic.toggle;
  settings->hapticToggleBackground = haptic.background;
  settings->soundGroup = sound.group;
  settings->soundText = sound.caption;
  settings->soundToggle = sound.toggle;
  settings->soundToggleBackground = sound.background;
  settings->musicGroup = music.group;
  settings->musicText = music.caption;
  settings->musicToggle = music.toggle;
  settings->musicToggleBackground = music.background;
  haptic.toggle->onValueChanged.AddListener([settings](bool) { settings->ChangeHapticSettings(); });
  sound.toggle->onValueChanged.AddListener([settings](bool) { settings->ChangeSoundSettings(); });
  music.toggle->onValueChanged.AddListener([settings](bool) { settings->ChangeMusicSettings(); });
  settings->ghostGroup = ghost.group;
  settings->ghostText = ghost.caption;
  settings->ghostToggle = ghost.toggle;
  settings->ghostToggleBackground = ghost.background;
  ghost.toggle->onValueChanged.AddListener([settings](bool) { settings->ChangeGhostSettings(); });
  SceneObject* removeAds = ui.Node(panel, "Remove Ads Row", {0, FIRST_ROW - 4 * ROW_STEP}, {820, 130});
  settings->removeAdsGroup = ui.Group(removeAds, 0.0f);
  ui.Decorate(removeAds, "rounded", Color(1.0f, 0.82f, 0.25f, 1.0f), true);
  ui.Press(removeAds, [settings] { settings->RemoveAds(); });
  ui.Img(removeAds, "Remove Ads Icon", {-350, 0}, {80, 80}, "star", INK);
  settings->removeAdsText = ui.Label(removeAds, "Remove Ads Text", {55, 0}, {690, 120}, "", 52, INK,
                                     Text::Alignment::MIDDLE_LEFT);
}

// The settings screen: the title, the panel of rows and the close button.
void BuildSettings(const Screens& s) {
  Ui& ui = s.ui;
  UIController* c = s.c;
  SceneObject* settingsRoot = ui.CanvasRoot("Settings Canvas", ScreensScene::SETTINGS_ORDER);
  c->settingsCanvas = settingsRoot;
  auto* settings = settingsRoot->AddComponent<SettingsController>();
  c->settingsController = settings;
  settings->uiBackground = s.layer;
  settings->audioSettings = &s.audio;
  settings->settingsText = ui.Label(settingsRoot, "Settings Title", {0, 560}, {1000, 160}, "", 100);
  settings->settingsText->outlineWidth = Text::OUTLINE;
  SceneObject* panel =
      ui.Node(settingsRoot, "Settings Container", Vec2(SettingsController::CONTAINER_CLOSED), {880, PANEL_HEIGHT});
  panel->GetComponent<RectTransform>()->pivot = {0.5f, PANEL_BELOW_PIVOT / PANEL_HEIGHT};
  settings->settingsContainer = ui.Decorate(panel, "rounded", Color(1, 1, 1, 0.96f));
  BuildSettingsRows(ui, panel, settings);
  SceneObject* close = ui.Node(settingsRoot, "Settings Close Button", Vec2(SettingsController::CLOSE_BUTTON_CLOSED),
                               {520, 110});
  settings->closeButtonSettings = ui.Decorate(close, "rounded", INK, true);
  ui.Press(close, [c] { c->CloseSettings(); });
  ui.Img(close, "Close Icon", {-190, 0}, {70, 70}, "close", WHITE);
  settings->closeText = ui.Label(close, "Close Text", {40, 0}, {420, 110}, "", 54);
  settingsRoot->SetActive(false);
}

}  // namespace

UIController* ScreensScene::Build(World& world, GameContent& content, const AudioSettings& audio) {
  World::LoadScope load(world);
  Ui ui{world};
  SceneObject* uiObject = world.CreateObject("UI");
  UIController* c = uiObject->AddComponent<UIController>();
  c->audioSettings = &audio;

  Screens screens{ui, c, content, audio};
  screens.layer = BuildBackgroundLayer(ui, c);
  BuildDefaultCanvas(ui, c);
  BuildStartScreen(ui, c);
  BuildHud(ui, c, content.levelDatabase);
  BuildLevelComplete(screens);
  BuildGemRushComplete(screens);
  BuildLevelFailed(screens);
  BuildSettings(screens);

  // The shop, when it was built first, is found by its canvas; otherwise its builder wires it.
  for (SceneObject* root : world.roots())
    if (root->name == ShopScene::CANVAS_NAME) {
      c->shopCanvas = root;
      c->shopController = root->GetComponentInChildren<ShopController>(true);
    }
  return c;
}

nlohmann::json ScreensScene::Snapshot(World& world) {
  nlohmann::json s;
  UIController* ui = nullptr;
  for (SceneObject* root : world.roots())
    if ((ui = root->GetComponentInChildren<UIController>(true))) break;
  s["screen"] = ui ? ui->ActiveScreen() : "none";
  std::vector<Canvas*> canvases;
  Canvas::CollectActive(world, canvases);
  nlohmann::json names = nlohmann::json::array();
  std::vector<Text*> labels;
  for (Canvas* c : canvases) {
    names.push_back(c->object()->name);
    std::vector<Text*> found;
    c->object()->GetComponentsInChildren(found, false);
    for (Text* t : found)
      if (t->isActiveAndEnabled() && t->rectTransform() && t->rectTransform()->canvas() == c) labels.push_back(t);
  }
  s["canvases"] = names;
  // Each label by its name, with as many parents' names in front as make it unique.
  auto key = [](const Text* t, int depth) {
    std::string k = t->object()->name;
    const SceneObject* o = t->object()->parent();
    for (int i = 0; i < depth && o; ++i, o = o->parent()) k = o->name + "/" + k;
    return k;
  };
  std::vector<int> depth(labels.size(), 0);
  for (int round = 0; round < 8; ++round) {
    std::map<std::string, int> uses;
    for (size_t i = 0; i < labels.size(); ++i) ++uses[key(labels[i], depth[i])];
    bool clash = false;
    for (size_t i = 0; i < labels.size(); ++i)
      if (uses[key(labels[i], depth[i])] > 1) {
        ++depth[i];
        clash = true;
      }
    if (!clash) break;
  }
  nlohmann::json texts = nlohmann::json::object();
  for (size_t i = 0; i < labels.size(); ++i) texts[key(labels[i], depth[i])] = labels[i]->text;
  s["texts"] = texts;
  return s;
}
