#pragma once
// The in-game background: a vertical gradient drawn into a 1 x 9 texture shown on a raw image.
// Alone it is the level theme's gradient; with a world's sky it is that sky tinted by the theme
// (WorldBackdrop), the theme taking over as it glides away for turbo. SetColor starts a level's
// theme and shows it alone until the world's sky is given again (the scenery does that at once).
#include "level/LevelWorld.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Texture.h"

class RawImage;

class GradientBackground : public Component {
 public:
  static constexpr int ROWS = 9;
  static constexpr float STEP = 0.01f;  // colour change per animated step, per channel

  RawImage* backgroundImage = nullptr;
  Color startColor = Color::White();  // bottom row
  Color endColor = Color::White();    // top row
  bool initOnAwake = true;
  TexturePtr backgroundTexture;

  void Awake() override;

  // Draws the gradient at once.
  void SetColor(const Color& color1, const Color& color2);
  // One animated step towards the two colours; true when they are already shown.
  bool OverrideColor(const Color& color1, const Color& color2);
  // Steps the red, green and blue of `from` towards `to` (alpha kept); true when the step arrived.
  static bool TransitionFromTo(const Color& from, const Color& to, Color& result);
  // One channel step of STEP towards a target, landing on it when closer than a step.
  static float StepChannel(float current, float target);
  static Color StepColor(const Color& from, const Color& to);

  uint64_t redraws() const { return redraws_; }

  // Shows the world's sky (nothing: the theme alone), kept apart from walls of that face colour;
  // redraws only on a change.
  void SetWorldSky(const WorldSky* sky, const Color& wallSurface);
  const WorldSky* worldSky() const { return sky_; }
  // The world's cloud colour as fitted with the sky last drawn (it drifts where walls stand).
  const Color& shownCloud() const { return cloud_; }

 private:
  void Draw();
  uint64_t redraws_ = 0;
  const WorldSky* sky_ = nullptr;
  Color cloud_ = Color::White();
  Color wallSurface_ = Color::White();
  // The theme's colours when the level set it, to tell how far turbo has moved them.
  Color levelStart_ = Color::White(), levelEnd_ = Color::White();
};
