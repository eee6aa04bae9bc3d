#include "game/WorldBackdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Contrast.h"

namespace WorldBackdrop {

namespace {

// A hair over the ratio, so that 8-bit texels and rounding never land just under it.
constexpr float AIM = MIN_RATIO * 1.06f;

Color Scaled(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// A haze row is fitted as if it were this much lighter.
constexpr float HAZE_HEADROOM = 1.25f;

// The two faces' luminances, worked out once for all the trials of a fit: the sky is fitted again
// on every frame of a theme's transition, and each trial costs only its own colour's luminance.
struct Faces {
  float lum[2];
  explicit Faces(const Color& surface) {
    const std::array<Color, 2> faces = WallFaces(surface);
    for (int i = 0; i < 2; ++i) lum[i] = Contrast::Luminance(faces[i]);
  }
  bool Apart(const Color& c) const {
    const float l = Contrast::Luminance(c.WithAlpha(1.0f));
    for (float f : lum)
      if ((std::max(l, f) + 0.05f) / (std::min(l, f) + 0.05f) < AIM) return false;
    return true;
  }
};

bool AllApart(const Color* colors, int count, const Faces& faces) {
  for (int i = 0; i < count; ++i)
    if (!faces.Apart(colors[i])) return false;
  return true;
}

// Halvings of a fit's factor: 1/4096 is finer than an 8-bit texel's step.
constexpr int FIT_STEPS = 12;

}  // namespace

std::array<Color, 2> WallFaces(const Color& surface) {
  return {surface.WithAlpha(1.0f), Scaled(surface, FACE_LIGHT).WithAlpha(1.0f)};
}

float LeastRatio(const Color& c, const Color& surface) {
  float least = 1e9f;
  for (const Color& face : WallFaces(surface)) least = std::min(least, Contrast::Ratio(c.WithAlpha(1.0f), face));
  return least;
}

Color WorldSkyAt(const WorldSky& sky, float t) {
  const float horizon = WALL_ZONE_TOP;
  Color ground = sky.ground.a > 0.0f ? sky.ground : Scaled(sky.horizon, 0.45f);
  if (t >= horizon) {
    // A bright band just over the horizon, then the top colour.
    float u = (t - horizon) / std::max(1.0f - horizon, 1e-3f);
    return LerpUnclamped(sky.horizon, sky.top, std::sqrt(std::clamp(u, 0.0f, 1.0f))).WithAlpha(1.0f);
  }
  float u = (horizon - t) / std::max(horizon, 1e-3f);
  return LerpUnclamped(sky.horizon, ground, std::clamp(std::sqrt(u), 0.0f, 1.0f)).WithAlpha(1.0f);
}

float ThemeShare(float away) {
  float k = std::clamp(away / 0.5f, 0.0f, 1.0f);
  return THEME_SHARE + (1.0f - THEME_SHARE) * k;
}

void KeepApart(Color* colors, int count, const Color& surface) {
  const Faces faces(surface);
  if (count <= 0 || AllApart(colors, count, faces)) return;
  // Darkening first: the shipped faces are light. Bisect the one shared factor.
  Color trial[64];
  const int n = std::min(count, 64);
  auto darkened = [&](float k) {
    for (int i = 0; i < n; ++i) trial[i] = Scaled(colors[i], k);
    return AllApart(trial, n, faces);
  };
  if (darkened(0.0f)) {
    float lo = 0.0f, hi = 1.0f;
    for (int step = 0; step < FIT_STEPS; ++step) {
      float mid = 0.5f * (lo + hi);
      (darkened(mid) ? lo : hi) = mid;
    }
    for (int i = 0; i < n; ++i) colors[i] = Scaled(colors[i], lo);
    return;
  }
  // A face too dark for a darker sky: everything goes towards white instead.
  auto lightened = [&](float k) {
    for (int i = 0; i < n; ++i) trial[i] = LerpUnclamped(colors[i], Color::White(), k).WithAlpha(colors[i].a);
    return AllApart(trial, n, faces);
  };
  float lo = 0.0f, hi = 1.0f;
  for (int step = 0; step < FIT_STEPS; ++step) {
    float mid = 0.5f * (lo + hi);
    (lightened(mid) ? hi : lo) = mid;
  }
  for (int i = 0; i < n; ++i) colors[i] = LerpUnclamped(colors[i], Color::White(), hi).WithAlpha(colors[i].a);
}

SceneryColors FitScenery(const WorldLandscape& scenery, const Color& wallSurface) {
  Color hills[2] = {scenery.farHills, scenery.nearHills};
  KeepApart(hills, 2, wallSurface);
  Color parts[3] = {scenery.ground, scenery.rock, scenery.crown};
  for (Color& c : parts) KeepApart(&c, 1, wallSurface);
  return {hills[0], hills[1], parts[0], parts[1], parts[2]};
}

void ComposeSky(const WorldSky& sky, const Color& themeStart, const Color& themeFinish, float themeShare,
                const Color& wallSurface, Color* rows, int count, Color& cloud) {
  if (count <= 0 || count > 63) return;
  int zoneRows = 0;
  for (int row = 0; row < count; ++row) {
    // A texel's centre sits at (row + 0.5) / count of the screen's height.
    float t = (float(row) + 0.5f) / float(count);
    Color theme = LerpUnclamped(themeStart, themeFinish, count > 1 ? float(row) / float(count - 1) : 0.0f);
    rows[row] = LerpUnclamped(WorldSkyAt(sky, t), theme, themeShare).WithAlpha(1.0f);
    if (t <= WALL_ZONE_TOP + 1e-4f) zoneRows = row + 1;
  }
  // The haze is fitted row by row, so the land under the horizon stays as bright as it may be,
  // and a little under the limit, so that the clouds drifting over it can still be lighter.
  for (int row = 0; row < zoneRows; ++row) {
    Color pair[2] = {rows[row], Scaled(rows[row], HAZE_HEADROOM)};
    KeepApart(pair, 2, wallSurface);
    rows[row] = pair[0];
  }
  Color fitted = cloud.WithAlpha(1.0f);
  KeepApart(&fitted, 1, wallSurface);
  cloud = fitted.WithAlpha(cloud.a);
}

}  // namespace WorldBackdrop
