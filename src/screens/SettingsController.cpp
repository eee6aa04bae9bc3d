/*
 * Slides the settings panel and its close button in and out, and carries each switch's state to
 * the game's flags and the store. Opening sets isOpening and runs SettingsInit, which staggers its
 * tweens with timed waits; CloseSettings clears the flag, reverses the motion and calls back once
 * the background has faded. Background copies the flags onto the switches, and the Change methods
 * read them back, both with the same inversion. Those methods end in ToggleClick, which is silent
 * unless the screen is open.
 */
#include "screens/SettingsController.h"

#include "game/GameController.h"
#include "level/SharedNames.h"
#include "platform/core/SceneObject.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "runners/GhostRunner.h"
#include "screens/ScreenServices.h"

namespace {

// Null for a missing image as well as for an image without a RectTransform, so one test at the
// call covers both.
RectTransform* RectOf(Image* image) { return image ? image->object()->GetComponent<RectTransform>() : nullptr; }

}  // namespace

void SettingsController::Start() {
  auto caption = [this](Text* label, const char* key) {
    if (label) label->text = screens::Localised(*this, key);
  };
  caption(settingsText, "settings.settings");
  caption(hapticText, "settings.haptic");
  caption(soundText, "settings.sound");
  caption(musicText, "settings.music");
  caption(ghostText, "settings.ghost");
  caption(removeAdsText, "settings.remove_ads");
  caption(closeText, "default.close");
}

void SettingsController::OpenSettings() {
  isOpening = true;
  StartRoutine(SettingsInit());
}

Routine SettingsController::SettingsInit() {
  TweenService& tweens = screens::Tweens(*this);
  // A tween of almost no length hides the title at the start; it fades back in once the panel has
  // arrived.
  if (settingsText) tweens.Alpha(settingsText, 0.0f, 0.00001f);
  if (uiBackground) tweens.Fade(uiBackground, 1.0f, 0.25f);
  if (RectTransform* panel = RectOf(settingsContainer)) {
    panel->object()->SetActive(true);
    // The panel rises to 200 below its resting place in 0.25 s, then settles in 0.12 s with an
    // ease that overshoots slightly.
    tweens.MoveLocal(panel, {0.0f, -200.0f, 0.0f}, 0.25f).OnComplete([this, panel] {
      screens::Tweens(*this).MoveLocal(panel, CONTAINER_OPEN, 0.12f).SetEase(Ease::BACK_OUT);
    });
  }
  co_await Seconds{0.2f};
  if (RectTransform* close = RectOf(closeButtonSettings)) {
    close->object()->SetActive(true);
    tweens.MoveLocal(close, {0.0f, -540.0f, 0.0f}, 0.3f).OnComplete([this, close] {
      screens::Tweens(*this).MoveLocal(close, CLOSE_BUTTON_OPEN, 0.2f).SetEase(Ease::BACK_OUT);
    });
  }
  co_await Seconds{0.2f};
  // Two waits of 0.2 s put this at 0.4 s, just after the panel has settled at 0.25 + 0.12 = 0.37
  // s. The close button, started at 0.2 s, is still moving until 0.7 s.
  if (settingsText) tweens.Alpha(settingsText, 1.0f, 0.15f);
  for (CanvasGroup* row : {hapticGroup, soundGroup, musicGroup, ghostGroup, removeAdsGroup})
    if (row) tweens.Fade(row, 1.0f, 0.15f);
}

void SettingsController::CloseSettings(AfterClose afterClose) {
  isOpening = false;
  TweenService& tweens = screens::Tweens(*this);
  if (RectTransform* panel = RectOf(settingsContainer)) tweens.MoveLocal(panel, CONTAINER_CLOSED, 0.3f);
  if (RectTransform* close = RectOf(closeButtonSettings)) tweens.MoveLocal(close, CLOSE_BUTTON_CLOSED, 0.3f);
  if (uiBackground) {
    // The callback waits for this fade, which takes the same 0.3 s as the slides, so the caller
    // can switch the screen off without cutting them short. With no background it runs at once.
    tweens.Fade(uiBackground, 0.0f, 0.3f).OnComplete([afterClose = std::move(afterClose)] {
      if (afterClose) afterClose();
    });
  } else if (afterClose) {
    afterClose();
  }
  if (settingsText) tweens.Alpha(settingsText, 0.0f, 0.2f);
  for (CanvasGroup* row : {hapticGroup, soundGroup, musicGroup, ghostGroup, removeAdsGroup})
    if (row) tweens.Fade(row, 0.0f, 0.2f);
}

void SettingsController::ToggleClick() {
  GameController* g = GameController::instance;
  if (g && g->isSound && isOpening)
    if (AudioService* audio = services().audio.get()) audio->Play("toggle", 1.0f);
}

void SettingsController::ChangeHapticSettings() {
  GameController* g = GameController::instance;
  if (!g || !hapticToggle) return;
  // The switch is inverted: on gives isHaptic false and stores 0, off gives true and stores 1.
  g->isHaptic = !hapticToggle->isOn();
  services().store->SetInt(Names::IS_HAPTIC, g->isHaptic ? 1 : 0);
  ToggleClick();
}

void SettingsController::ChangeSoundSettings() {
  GameController* g = GameController::instance;
  if (!g || !soundToggle) return;
  g->isSound = !soundToggle->isOn();
  services().store->SetInt(Names::IS_SOUND, g->isSound ? 1 : 0);
  ToggleClick();  // with the new setting: switching sound on clicks, switching it off is silent
}

void SettingsController::ChangeMusicSettings() {
  GameController* g = GameController::instance;
  if (!g || !musicToggle) return;
  // Music follows the switch at the next launch; nothing starts or stops now.
  g->isMusic = !musicToggle->isOn();
  services().store->SetInt(Names::IS_MUSIC, g->isMusic ? 1 : 0);
  ToggleClick();
}

void SettingsController::ChangeGhostSettings() {
  if (!ghostToggle) return;
  KeyValueStore& store = *services().store;
  const bool on = !ghostToggle->isOn();
  // Refreshing the switch finds the stored value again: nothing is written for it.
  if (GhostRunner::Enabled(store) == on) return;
  store.SetInt(GhostRunner::IS_GHOST, on ? 1 : 0);
  ToggleClick();
}

// Only the end colour is used. Each switch gets the inverse of its flag, so a handler that runs in
// response works out the same flag again. Without a game object nothing is refreshed, not even the
// ghost's row.
void SettingsController::Background(const Color&, const Color& end) {
  GameController* g = GameController::instance;
  if (!g) return;
  if (hapticToggle) hapticToggle->SetIsOn(!g->isHaptic);
  if (hapticToggleBackground) hapticToggleBackground->color = end;
  if (soundToggle) soundToggle->SetIsOn(!g->isSound);
  if (soundToggleBackground) soundToggleBackground->color = end;
  if (musicToggle) musicToggle->SetIsOn(!g->isMusic);
  if (musicToggleBackground) musicToggleBackground->color = end;
  if (ghostToggle) ghostToggle->SetIsOn(!GhostRunner::Enabled(*services().store));
  if (ghostToggleBackground) ghostToggleBackground->color = end;
}

void SettingsController::RemoveAds() { screens::Click(*this); }
