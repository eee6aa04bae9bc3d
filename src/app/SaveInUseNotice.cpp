#include "app/SaveInUseNotice.h"

#include "app/OverlayAds.h"
#include "platform/core/World.h"
#include "platform/services/Localisation.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

// The strip fits between the banner's top and the shadow of the start screen's buttons (63 units
// at the design size): one line, shrunk a little for the longer languages.
constexpr float STRIP_WIDTH = 1040.0f;
constexpr float STRIP_HEIGHT = 52.0f;
constexpr float STRIP_GAP = 6.0f;  // above the banner
constexpr float FONT_SIZE = 36.0f;
constexpr float SMALLEST_FONT_SIZE = 30.0f;
constexpr Color STRIP{0.75f, 0.14f, 0.2f, 0.92f};

}  // namespace

SceneObject* SaveInUseNotice::Show(World& world) {
  World::LoadScope load(world);
  SceneObject* root = world.CreateObject(CANVAS_NAME);
  root->AddComponent<Canvas>()->sortOrder = SORT_ORDER;
  // Presses go through to whatever lies below.
  root->AddComponent<CanvasGroup>()->blocksRaycasts = false;

  // Held to the bottom edge like the banner, so it stays just above it on any window.
  SceneObject* strip = world.CreateObject("Save In Use Strip", root);
  auto* rect = strip->AddComponent<RectTransform>(Vec2(STRIP_WIDTH, STRIP_HEIGHT));
  rect->anchor = {0.5f, 0.0f};
  rect->pivot = {0.5f, 0.0f};
  strip->SetLocalPosition({0.0f, OverlayAds::BANNER_HEIGHT + STRIP_GAP, 0.0f});
  strip->AddComponent<Image>("pill", STRIP)->raycastTarget = false;

  std::string text = FALLBACK_TEXT;
  if (Localisation* texts = world.services().localisation.get()) {
    const std::string& found = texts->Get(TEXT_KEY);
    if (found != TEXT_KEY) text = found;
  }
  SceneObject* label = world.CreateObject("Save In Use Text", strip);
  label->AddComponent<RectTransform>(Vec2(STRIP_WIDTH - 2.0f * STRIP_HEIGHT, STRIP_HEIGHT));  // clear of the round ends
  auto* caption = label->AddComponent<Text>(text, FONT_SIZE);
  caption->minFontSize = SMALLEST_FONT_SIZE;
  return root;
}
