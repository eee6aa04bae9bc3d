/*
 * Switches between the start, game, shop, settings and result screens and keeps their shared
 * background layer in step. A run's end goes through WinGame or GameOver, which wait for the HUD
 * to fade before they open a result screen; resultPending_, finishSequence_ and resultOpening_
 * hold that wait, so that EndResultFlow can call it off from any step. StartGame and Play clear
 * such leftovers before they show anything. BackgroundInit and InitTexture recolour the screens
 * and fill the gradient texture, and the small setters pass HUD values on.
 */
#include "screens/UIController.h"

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "screens/GameCanvasController.h"
#include "screens/GemRushComplete.h"
#include "screens/LevelCompleteController.h"
#include "screens/LevelFailedController.h"
#include "screens/ScreenServices.h"
#include "screens/SettingsController.h"
#include "screens/StartController.h"
#include "shop/ShopController.h"

namespace {

constexpr float FADE = 0.5f;
constexpr float BACKGROUND_ALPHA = 0.8f;

// For an exact SceneObject pointer, overload resolution prefers this plain function to the
// template below, which switches the object that owns a component.
void SetActive(SceneObject* o, bool active) {
  if (o) o->SetActive(active);
}
template <class C>
void SetActive(C* c, bool active) {
  if (c) c->object()->SetActive(active);
}

// Gives null if the root, the path or the component is missing, so callers need a single test.
template <class T>
T* ComponentAt(SceneObject* root, const char* path) {
  SceneObject* o = root ? root->Find(path) : nullptr;
  return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace

CanvasGroup* UIController::BackgroundGroup() const {
  return uiBackgroundImage ? uiBackgroundImage->object()->GetComponent<CanvasGroup>() : nullptr;
}

void UIController::Init() {
  if (shopController) shopController->Init();
}

void UIController::ClearResults() {
  // The layer is hidden only if a result flow was really cut off; otherwise it is left as it
  // stands.
  if (!EndResultFlow()) return;
  if (CanvasGroup* layer = BackgroundGroup()) layer->SetAlpha(0.0f);
  SetActive(uiBackgroundImage, false);
}

void UIController::StartGame() {
  ClearResults();
  SetActive(startCanvas, true);
  SetActive(gameCanvas, false);
  SetActive(shopCanvas, false);
  SetActive(settingsCanvas, false);
  if (uiBackgroundImage) uiBackgroundImage->color = Color::White();
  if (startController) startController->StartGame();
}

void UIController::Play(AfterPlay afterPlay) {
  ClearResults();
  // Runs when the start screen has faded out: the screen goes first, then the HUD starts, and the
  // caller's callback comes last.
  auto shown = [this, afterPlay = std::move(afterPlay)] {
    SetActive(startCanvas, false);
    if (gameCanvasController) gameCanvasController->Play();
    if (afterPlay) afterPlay();
  };
  if (!startCanvas) {
    shown();
    return;
  }
  screens::Tweens(*this).Fade(startCanvas, 0.0f, FADE).OnComplete(std::move(shown));
}

void UIController::WinGame() {
  // Must come first: it clears resultPending_ and stops the routine in finishSequence_, so called
  // later it would end the new sequence too.
  EndResultFlow();
  resultPending_ = true;
  finishSequence_ = StartRoutine(FinishSequence());
}

// Opens a result screen after the HUD's 0.5 s fade, or at once if the HUD is already off. The
// tween's handle is kept because cancelling it is how EndResultFlow stops a screen that has not
// opened yet.
void UIController::OpenAfterHud(TweenFunction<void()> open) {
  if (gameCanvas && gameCanvas->object()->activeSelf())
    resultOpening_ = screens::Tweens(*this).Fade(gameCanvas, 0.0f, FADE).OnComplete(std::move(open));
  else
    open();
}

// Ends a result flow whether it is still waiting or already on screen, and returns whether there
// was one. With nothing running it can be called freely; WinGame and GameOver do so before each
// new flow.
bool UIController::EndResultFlow() {
  bool ended = resultPending_;
  resultPending_ = false;
  StopRoutine(finishSequence_);
  finishSequence_ = {};
  TweenService& tweens = screens::Tweens(*this);
  tweens.Cancel(resultOpening_);
  resultOpening_ = {};
  // The finish sequence's fade of the layer, if it had got that far.
  if (ended)
    if (CanvasGroup* layer = BackgroundGroup()) tweens.CancelTarget(layer);
  // The |= operator does not short-circuit, so each controller's Close runs even when an earlier
  // step has already set the result.
  if (levelCompleteController) ended |= levelCompleteController->Close();
  if (gemRushCompleteController) ended |= gemRushCompleteController->Close();
  if (levelFailedController) ended |= levelFailedController->Close();
  return ended;
}

// The sound comes at 0.5 s and the background begins to fade in at 1 s, together with the HUD's
// fade-out. With the HUD up, the result screen therefore opens at about 1.5 s.
Routine UIController::FinishSequence() {
  co_await Seconds{0.5f};
  screens::PlaySound(*this, "finish", 1.3f, 1.0f);
  co_await Seconds{0.5f};
  TweenService& tweens = screens::Tweens(*this);
  if (uiBackgroundImage) {
    SetActive(resultDim, true);
    uiBackgroundImage->object()->SetActive(true);
    if (CanvasGroup* layer = BackgroundGroup()) tweens.Fade(layer, 1.0f, FADE);
  }
  OpenAfterHud([this] {
    // The waiting is over; from here on the result screen's own Close does the ending.
    resultPending_ = false;
    SetActive(gameCanvas, false);
    GameController* g = GameController::instance;
    if (!g) return;
    // The success screen depends on the level type: JELLY_RUSH gets the level-complete screen, any
    // other type the gem-rush one with the number of gems caught.
    if (g->GetCurrentLevelType() == Level::LevelType::JELLY_RUSH) {
      if (levelCompleteController) levelCompleteController->Show();
    } else if (gemRushCompleteController) {
      gemRushCompleteController->Show(g->CatchedGems());
    }
  });
}

void UIController::GameOver() {
  // A fall after the finish: the failed flow takes the place of the success screen whole, from
  // whichever of its steps it had reached.
  EndResultFlow();
  resultPending_ = true;
  OpenAfterHud([this] {
    // Cleared before Show, as in the finish sequence: the failed screen now answers for itself
    // through Close.
    resultPending_ = false;
    SetActive(gameCanvas, false);
    SetActive(resultDim, true);
    if (levelFailedController) levelFailedController->Show();
  });
}

void UIController::OpenShop() {
  screens::PlaySound(*this, "button", 0.8f, 1.2f);
  // The shop uses the same background layer as the result screens, but without their dimming.
  SetActive(resultDim, false);
  SetActive(uiBackgroundImage, true);
  SetActive(startCanvas, false);
  SetActive(gameCanvas, false);
  SetActive(shopCanvas, true);
  if (shopController) StartRoutine(shopController->ShopInit());
  if (GameController::instance) GameController::instance->shopOpen = true;
}

void UIController::CloseShop() {
  SetActive(uiBackgroundImage, false);
  SetActive(startCanvas, true);
  SetActive(gameCanvas, false);
  SetActive(shopCanvas, false);
  // The swipe-hint loop is started afresh, once the start canvas is active again.
  if (startController) StartRoutine(startController->ScaleStart());
  if (GameController::instance) GameController::instance->shopOpen = false;
}

void UIController::OpenSettings() {
  screens::PlaySound(*this, "button", 0.8f, 1.2f);
  SetActive(resultDim, false);
  SetActive(uiBackgroundImage, true);
  SetActive(startCanvas, false);
  SetActive(gameCanvas, false);
  SetActive(settingsCanvas, true);
  if (settingsController) {
    // Does the work of SettingsController::OpenSettings here: the flag first, then the routine,
    // which runs on the settings controller rather than on this object.
    settingsController->isOpening = true;
    settingsController->StartRoutine(settingsController->SettingsInit());
  }
  if (GameController::instance) GameController::instance->settingsOpen = true;
}

void UIController::CloseSettings() {
  screens::PlaySound(*this, "button", 0.8f, 1.0f);
  if (!settingsController) return;
  // The screens are swapped in the callback, after the closing animation, so settingsOpen stays
  // true until then.
  settingsController->CloseSettings([this] {
    SetActive(uiBackgroundImage, false);
    SetActive(startCanvas, true);
    SetActive(gameCanvas, false);
    SetActive(settingsCanvas, false);
    if (startController) StartRoutine(startController->ScaleStart());
    if (GameController::instance) GameController::instance->settingsOpen = false;
  });
}

// Recolours the start screen's widgets, the settings and the shop, then picks a texture for the
// next gradient. Widgets are found by path, and those not found are skipped.
void UIController::BackgroundInit(const Color& start, const Color& end, bool with) {
  gradientStart = start;
  gradientEnd = end;
  SceneObject* startRoot = startCanvas ? startCanvas->object() : nullptr;
  for (const char* container : {"Customize Button Container", "Settings Button Container"}) {
    SceneObject* c = startRoot ? startRoot->Find(container) : nullptr;
    if (Image* shadow = ComponentAt<Image>(c, "Shadow")) shadow->color = start;
    if (Image* outline = ComponentAt<Image>(c, "Outline")) outline->color = end;
    if (Text* text = ComponentAt<Text>(c, "Text")) text->color = end;
  }
  if (Text* hand = ComponentAt<Text>(startRoot, "Hand Component/Text")) hand->color = end;
  if (GameController* g = GameController::instance) {
    if (Text* level = ComponentAt<Text>(defaultCanvas, "Level Container/Text"))
      level->text = "LEVEL " + std::to_string(g->currentLevel + 1);
    if (Text* gems = ComponentAt<Text>(defaultCanvas, "Gem Container/Text")) gems->text = std::to_string(g->gemsCount);
  }
  if (settingsController) settingsController->Background(start, end);
  if (shopController) shopController->SetBackground(start, end);
  // A texture other than the one on show, so the layer keeps showing the old one until
  // InitTexture fills this. Two take turns (a theme change calls this every physics step).
  const TexturePtr shown = uiBackgroundImage ? uiBackgroundImage->texture : nullptr;
  TexturePtr next;
  if (backgroundTexture && backgroundTexture != shown)
    next = backgroundTexture;
  else if (spareBackgroundTexture && spareBackgroundTexture != shown)
    next = spareBackgroundTexture;
  else
    next = std::make_shared<Texture>(1, 9);
  next->wrap = TextureWrap::CLAMP;
  next->filter = TextureFilter::BILINEAR;
  // Once both textures exist they swap roles. With A on show and B spare, B becomes
  // backgroundTexture and A the spare; next time A is free again. If the current texture is
  // reused, the spare must stay, or both slots would hold the same one.
  if (backgroundTexture != next) spareBackgroundTexture = backgroundTexture;
  backgroundTexture = next;
  // Without this flag the texture is only chosen; the layer keeps its old one until InitTexture is
  // called.
  if (with) InitTexture(start.WithAlpha(BACKGROUND_ALPHA), end.WithAlpha(BACKGROUND_ALPHA));
}

void UIController::InitTexture(const Color& color1, const Color& color2) {
  if (!backgroundTexture) {
    backgroundTexture = std::make_shared<Texture>(1, 9);
    backgroundTexture->wrap = TextureWrap::CLAMP;
    backgroundTexture->filter = TextureFilter::BILINEAR;
  }
  // Row 0 is the bottom: color1 at the bottom of the screen, color2 at the top.
  for (int y = 0; y < 9; ++y) {
    // Nine rows span the blend: row 0 gives t = 0, row 4 gives 0.5 and row 8 gives 1, so both end
    // colours are reached exactly.
    float t = float(y) / 8.0f;
    Color c = Lerp(color1, color2, t);
    // Alpha is the same constant in every row, whatever alpha the two colours bring.
    backgroundTexture->SetPixel(0, y, Color(c.r, c.g, c.b, BACKGROUND_ALPHA));
  }
  backgroundTexture->Apply();
  if (uiBackgroundImage) uiBackgroundImage->texture = backgroundTexture;
}

void UIController::SetLevel() {
  GameController* g = GameController::instance;
  if (!g || !levelsText) return;
  if (g->GetCurrentLevelType() == Level::LevelType::GEM_RUSH)
    levelsText->text = screens::Localised(*this, "default.gem_rush");
  else
    levelsText->text = screens::Localised(*this, "default.level") + " " + std::to_string(g->currentLevel + 1);
}

void UIController::AddGems() {
  // Adds nothing itself: it rewrites the label from the game's current gem count.
  if (GameController* g = GameController::instance; g && gemsText) gemsText->text = std::to_string(g->gemsCount);
}

void UIController::SetGemRushText(const std::string& text) {
  if (gemRushText) gemRushText->text = text;
}

void UIController::SetTurboLevel(float percent) {
  if (gameCanvasController) gameCanvasController->SetTurboLevel(percent);
}

void UIController::SetBaitPosition(float percent) {
  if (gameCanvasController) gameCanvasController->SetBaitPosition(percent);
}

void UIController::SetPlayerPosition(float percent) {
  if (gameCanvasController) gameCanvasController->SetPlayerPosition(percent);
}

// The first match wins, so the order matters when several screens are active. While the HUD is
// still fading out before a result the answer is "game", and it stays "settings" until the closing
// callback has run.
std::string UIController::ActiveScreen() const {
  auto up = [](const SceneObject* o) { return o && o->activeInHierarchy(); };
  if (up(shopCanvas)) return "shop";
  if (up(settingsCanvas)) return "settings";
  if (levelCompleteController && up(levelCompleteController->object())) return "levelComplete";
  if (gemRushCompleteController && up(gemRushCompleteController->object())) return "gemRushComplete";
  if (levelFailedController && levelFailedController->IsUp()) return "levelFailed";
  if (gameCanvas && up(gameCanvas->object())) return "game";
  if (startCanvas && up(startCanvas->object())) return "start";
  return "none";
}
