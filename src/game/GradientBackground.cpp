/*
 * Keeps two current colours and redraws a one-pixel-wide texture from them whenever they or the
 * sky change. SetColor jumps to a theme and remembers it as the level's own, while OverrideColor
 * moves one step per call. Both end in Draw, which blends the colours directly or lets the world's
 * sky be composed with them.
 */
#include "game/GradientBackground.h"

#include <algorithm>
#include <cmath>

#include "game/WorldBackdrop.h"
#include "platform/ui/RawImage.h"

// Landing exactly on the target lets callers test arrival with ==: from 0.50 to 0.525 the steps
// are 0.51, 0.52, 0.525.
float GradientBackground::StepChannel(float current, float target) {
  float d = current - target;
  if (d > STEP) return current - STEP;
  if (d < -STEP) return current + STEP;
  return target;
}

Color GradientBackground::StepColor(const Color& from, const Color& to) {
  return {StepChannel(from.r, to.r), StepChannel(from.g, to.g), StepChannel(from.b, to.b), from.a};
}

bool GradientBackground::TransitionFromTo(const Color& from, const Color& to, Color& result) {
  result = StepColor(from, to);
  return result == to;
}

void GradientBackground::Awake() {
  if (backgroundImage) backgroundImage->color = Color::White();
  backgroundTexture = std::make_shared<Texture>(1, ROWS);
  backgroundTexture->wrap = TextureWrap::CLAMP;
  backgroundTexture->filter = TextureFilter::BILINEAR;
  if (initOnAwake) SetColor(startColor, endColor);
}

void GradientBackground::SetColor(const Color& color1, const Color& color2) {
  startColor = levelStart_ = color1;
  endColor = levelEnd_ = color2;
  // Dropping the sky also makes the next SetWorldSky count as a change, even with the same
  // pointer.
  sky_ = nullptr;
  Draw();
}

void GradientBackground::SetWorldSky(const WorldSky* sky, const Color& wallSurface) {
  // A sky that is not its own counts as none. The pointer is kept, so the sky must outlive its use
  // here.
  if (sky && !sky->own()) sky = nullptr;
  if (sky == sky_ && wallSurface == wallSurface_) return;
  sky_ = sky;
  wallSurface_ = wallSurface;
  Draw();
}

// The call that lands on the targets still returns false; the next one returns true without
// redrawing.
bool GradientBackground::OverrideColor(const Color& color1, const Color& color2) {
  if (startColor == color1 && endColor == color2) return true;
  startColor = StepColor(startColor, color1);
  endColor = StepColor(endColor, color2);
  Draw();
  return false;
}

void GradientBackground::Draw() {
  if (!backgroundTexture) return;
  // Row 0 is the bottom; rows 1..7 blend at eighths; row 8 is the top.
  if (sky_) {
    auto away = [](const Color& a, const Color& b) {
      return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    };
    // The largest channel shift at either end decides the theme's share: 0.1 at the bottom and 0.3
    // at the top gives 0.3.
    float share = WorldBackdrop::ThemeShare(std::max(away(startColor, levelStart_), away(endColor, levelEnd_)));
    Color rows[ROWS];
    cloud_ = sky_->cloudColor;
    WorldBackdrop::ComposeSky(*sky_, startColor, endColor, share, wallSurface_, rows, ROWS, cloud_);
    for (int row = 0; row < ROWS; ++row) backgroundTexture->SetPixel(0, row, rows[row].WithAlpha(startColor.a));
  } else {
    for (int row = 0; row < ROWS; ++row)
      backgroundTexture->SetPixel(0, row, LerpUnclamped(startColor, endColor, float(row) / float(ROWS - 1)));
  }
  backgroundTexture->Apply();
  ++redraws_;
  if (backgroundImage) backgroundImage->texture = backgroundTexture;
}
